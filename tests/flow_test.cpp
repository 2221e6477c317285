// Loading dflow.txt, ordering it, and the searches over it.
#include <gtest/gtest.h>

#include <functional>

#include "entry.h"
#include "flow.h"
#include "marvot_navigate.h"
#include "test_support.h"

namespace {

struct Loaded {
  std::vector<FlowRecord> records;
  FlowLoad load;
};

Loaded load_bytes(const std::string &bytes) {
  ScratchDir dir;
  write_file(dir.path + "dflow.txt", bytes);
  ReaderPtr reader(open_reader(dir.path + "dflow.txt"));
  Loaded out;
  out.load.keep_line_numbers = true;
  FlowTable table;
  read_flow_records(*reader, table, out.load);
  EXPECT_EQ(table.last_index, static_cast<int32_t>(table.records.size()) - 1);
  out.records = table.records;
  return out;
}

// from, to, level, code of each record, in table order.
std::vector<Link> links_of(const std::vector<FlowRecord> &records) {
  std::vector<Link> links;
  for (const FlowRecord &r : records) links.push_back({r.from_id, r.to_id, r.branch_level, r.flow_code});
  return links;
}

TEST(Loader, ReadsTheFileFormat) {
  struct Row {
    const char *name;
    std::string bytes;
    std::vector<Link> links;
    int32_t skipped;
  };
  const std::string h = "from_id,to_id,branch_level,flow_code\r\n";
  const std::vector<Row> rows = {
      {"crlf", h + "11,12,0,709\r\n13,14,1,714\r\n", {{11, 12, 0, 709}, {13, 14, 1, 714}}, 0},
      {"lf", "h\n11,12,0,709\n", {{11, 12, 0, 709}}, 0},
      {"level before code", h + "1,2,3,4\r\n", {{1, 2, 3, 4}}, 0},
      {"header is never data", "11,12,0,709\r\n13,14,0,709\r\n", {{13, 14, 0, 709}}, 0},
      {"blank header", "\r\n11,12,0,709\r\n", {{11, 12, 0, 709}}, 0},
      {"white space around numbers", h + "  11 ,\t12,+0 , 709\r\n", {{11, 12, 0, 709}}, 0},
      {"extra fields ignored", h + "11,12,0,709,5,6\r\n", {{11, 12, 0, 709}}, 0},
      {"quoted reads as 0", h + "\"11\",12,0,709\r\n", {{0, 12, 0, 709}}, 0},
      {"words read as 0", h + "from,to,level,code\r\n", {{0, 0, 0, 0}}, 0},
      {"empty fields shift", h + ",11,,12,0,,709,\r\n", {{11, 12, 0, 709}}, 0},
      {"blank field reads 0", h + "11,12,0, \r\n", {{11, 12, 0, 0}}, 0},
      {"last line without lf", h + "11,12,0,709\r\n13,14,0,709", {{11, 12, 0, 709}, {13, 14, 0, 709}}, 0},
      {"lone cr kept in a field", h + "11,12\r,0,709\r\n", {{11, 12, 0, 709}}, 0},
      {"0x1A ends the file", h + "11,12,0,709\r\n\x1A" "13,14,0,709\r\n", {{11, 12, 0, 709}}, 0},
      {"nul is a character", h + std::string("11\0,12,0,709\r\n", 14), {{11, 12, 0, 709}}, 0},
      {"blank lines passed over", h + "\r\n  \t\r\n11,12,0,709\r\n\r\n", {{11, 12, 0, 709}}, 0},
      {"short lines skipped", h + "11,12,0\r\n12,13,0,\r\n,,,\r\n, , ,\r\n13,14,0,709\r\n",
       {{13, 14, 0, 709}}, 4},
      {"numbers wrap", h + "4294967297,-2147483649,99999999999999999999,2147483648\r\n",
       {{1, 2147483647, 1661992959, INT32_MIN}}, 0},
  };
  for (const Row &row : rows) {
    Loaded got = load_bytes(row.bytes);
    EXPECT_EQ(links_of(got.records), row.links) << row.name;
    EXPECT_EQ(got.load.skipped, row.skipped) << row.name;
    for (size_t i = 0; i < got.records.size(); ++i)
      EXPECT_EQ(got.records[i].ordinal, static_cast<int32_t>(i)) << row.name;
  }
}

TEST(Loader, KeepsTheFileLineOfRecordsAndSkippedLines) {
  Loaded got = load_bytes("h\r\n11,12,0,709\r\n\r\n1,2\r\n13,14,0,709\r\n");
  EXPECT_EQ(got.load.record_lines, (std::vector<int64_t>{2, 5}));
  EXPECT_EQ(got.load.skipped_lines, (std::vector<int64_t>{4}));
}

TEST(Loader, ReadsALineOfAnyLengthWhole) {
  std::string line = "11,12,0,709," + std::string(300000, '9');
  Loaded got = load_bytes("h\r\n" + line + "\r\n" + std::string(250, ' ') + "5,6,0,709\r\n");
  EXPECT_EQ(links_of(got.records), (std::vector<Link>{{11, 12, 0, 709}, {5, 6, 0, 709}}));
}

TEST(Loader, LoadsPast50000Records) {
  std::vector<Link> links;
  for (int32_t i = 0; i < 50001; ++i) links.push_back({i + 1, i + 2, 0, 709});
  ScratchDir dir;
  CallResult r = run_call(dir, links, "none", "1");
  EXPECT_NE(r.messages.find("Successfully read 50001 records from the DFLOW file\r\n"
                            "Subscripts range from 0 to 50000\r\n\r\nRead_all completed\r\n"),
            std::string::npos);
}

TEST(Loader, ReportsSkippedLinesBeforeTheRecordCount) {
  ScratchDir dir;
  write_file(dir.path + "net/dflow.txt", "h\r\n11,12,0,709\r\n1,2,3\r\n");
  std::string request = request_for(dir, "none", "11");
  ASSERT_EQ(drainnavigation(request.c_str()), 0);
  EXPECT_NE(read_file(dir.path + "t.out")
                .find("Path: " + dir.path + "net/dflow.txt\r\n"
                      "Skipped 1 lines of the DFLOW file with fewer than four fields\r\n"
                      "Successfully read 1 records from the DFLOW file\r\n"),
            std::string::npos);
}

std::vector<Link> sorted_links(const std::vector<Link> &input, bool by_to) {
  FlowTable table;
  for (size_t i = 0; i < input.size(); ++i)
    table.records.push_back({input[i].from, input[i].to, input[i].code, input[i].level,
                             static_cast<int32_t>(i)});
  table.last_index = static_cast<int32_t>(input.size()) - 1;
  sort_flow_table(table, !by_to, by_to, false);
  return links_of(by_to ? table.by_to.records : table.by_from.records);
}

TEST(Sort, AscendingSignedKeyWithLoadOrderWithinARun) {
  // Ids above and below zero, at both limits, and large ones that use every digit.
  const std::vector<Link> input = {
      {5, INT32_MIN, 1, 709}, {-1, 7, 0, 709}, {5, 7, 2, 709},  {INT32_MAX, 0, 0, 709},
      {0, 5, 0, 709},         {5, -1, 3, 709}, {-1, 5, 1, 709}, {123456789, 7, 4, 709},
      {INT32_MIN, 3, 0, 709}, {-123456789, 7, 5, 709}};
  EXPECT_EQ(sorted_links(input, false),
            (std::vector<Link>{{INT32_MIN, 3, 0, 709}, {-123456789, 7, 5, 709}, {-1, 7, 0, 709},
                               {-1, 5, 1, 709}, {0, 5, 0, 709}, {5, INT32_MIN, 1, 709},
                               {5, 7, 2, 709}, {5, -1, 3, 709}, {123456789, 7, 4, 709},
                               {INT32_MAX, 0, 0, 709}}));
  EXPECT_EQ(sorted_links(input, true),
            (std::vector<Link>{{5, INT32_MIN, 1, 709}, {5, -1, 3, 709}, {INT32_MAX, 0, 0, 709},
                               {INT32_MIN, 3, 0, 709}, {0, 5, 0, 709}, {-1, 5, 1, 709},
                               {-1, 7, 0, 709}, {5, 7, 2, 709}, {123456789, 7, 4, 709},
                               {-123456789, 7, 5, 709}}));
}

// Large tables go another way through the sort (a first scatter by the top
// digit, then each bucket by the low ones): random keys, crowded keys and
// keys that share their top digit must all come out ordered and stable.
TEST(Sort, LargeTablesAreOrderedAndStable) {
  uint32_t x = 5;
  auto next = [&x] { return x = x * 1664525u + 1013904223u; };
  const std::vector<std::function<int32_t()>> shapes = {
      [&] { return static_cast<int32_t>(next()); },
      [&] { return static_cast<int32_t>(next() % 1000) - 500; },
      [&] { return static_cast<int32_t>(next() % 4000000); },
  };
  for (size_t shape = 0; shape < shapes.size(); ++shape) {
    FlowTable table;
    for (int32_t i = 0; i < 150000; ++i)
      table.records.push_back({shapes[shape](), shapes[shape](), 709, 0, i});
    table.last_index = static_cast<int32_t>(table.records.size()) - 1;
    std::vector<FlowRecord> loaded = table.records;
    sort_flow_table(table, true, true, false);
    for (bool by_to : {false, true}) {
      const std::vector<FlowRecord> &r = by_to ? table.by_to.records : table.by_from.records;
      ASSERT_EQ(r.size(), loaded.size());
      auto key = [by_to](const FlowRecord &f) { return by_to ? f.to_id : f.from_id; };
      for (size_t i = 1; i < r.size(); ++i) {
        ASSERT_TRUE(key(r[i - 1]) < key(r[i]) ||
                    (key(r[i - 1]) == key(r[i]) && r[i - 1].ordinal < r[i].ordinal))
            << "shape " << shape << " at " << i;
      }
      for (const FlowRecord &f : r) {
        const FlowRecord &o = loaded[static_cast<size_t>(f.ordinal)];
        ASSERT_TRUE(o.from_id == f.from_id && o.to_id == f.to_id) << "shape " << shape;
      }
    }
  }
}

TEST(Sort, EachFlagSetGetsTheOrderingsItsWalksSearch) {
  // The strong case: a to_id ordering made from the from_id one would put
  // 10 -> 12 first.
  const std::vector<Link> input = {{11, 13, 0, 709}, {11, 12, 0, 709}, {10, 12, 0, 709}};
  const std::vector<Link> by_from = {{10, 12, 0, 709}, {11, 13, 0, 709}, {11, 12, 0, 709}};
  const std::vector<Link> by_to = {{11, 12, 0, 709}, {10, 12, 0, 709}, {11, 13, 0, 709}};
  struct Row {
    const char *checks;
    bool from, to;
  };
  const Row rows[] = {{"N01", true, false}, {"N04", true, false}, {"N02", false, true},
                      {"N03", false, true}, {"N01N03", true, true}, {"N04N02", true, true},
                      {"none", false, false}};
  for (const Row &row : rows) {
    ScratchDir dir;
    write_file(dir.path + "net/dflow.txt", flow_file(input));
    RunState state;
    state.checks = parse_checks(row.checks);
    state.data_prefix = dir.path + "net/";
    FlowLoad load;
    load_flow_table(state, load);
    EXPECT_EQ(links_of(state.flow.by_from.records), row.from ? by_from : std::vector<Link>{}) << row.checks;
    EXPECT_EQ(links_of(state.flow.by_to.records), row.to ? by_to : std::vector<Link>{}) << row.checks;
    // With no walk to serve, the table stays in load order.
    EXPECT_EQ(links_of(state.flow.records), row.from || row.to ? std::vector<Link>{} : input)
        << row.checks;
    EXPECT_EQ(state.flow.last_index, 2) << row.checks;
  }
}

FlowTable table_of(const std::vector<Link> &links) {
  FlowTable table;
  for (size_t i = 0; i < links.size(); ++i)
    table.records.push_back({links[i].from, links[i].to, links[i].code, links[i].level,
                             static_cast<int32_t>(i)});
  table.last_index = static_cast<int32_t>(links.size()) - 1;
  sort_flow_table(table, true, true, false);
  return table;
}

TEST(Lookups, FindTheFirstRecordOfARun) {
  FlowTable t = table_of({{5, 5, 0, 709}, {10, 10, 0, 709}, {10, 10, 1, 709}, {10, 10, 2, 709},
                          {12, 12, 0, 709}, {0, 0, 0, 709}, {-3, -3, 0, 709}});
  // by either key the order is -3, 0, 5, 10, 10, 10, 12
  struct Row {
    ReachId reach;
    int32_t first;
  };
  const Row rows[] = {{-3, 0}, {0, -1}, {5, 2}, {10, 3}, {12, 6}, {3, -1}, {7, -1}, {13, -1},
                      {INT32_MIN, -1}, {INT32_MAX, -1}};
  for (const Row &row : rows) {
    EXPECT_EQ(first_by_from(t, row.reach), row.first) << row.reach;
    EXPECT_EQ(first_by_to(t, row.reach), row.first) << row.reach;
  }
  FlowTable one = table_of({{8, 9, 0, 709}});
  EXPECT_EQ(first_by_from(one, 8), 0);
  EXPECT_EQ(first_by_from(one, 9), -1);
  EXPECT_EQ(first_by_to(one, 9), 0);
  EXPECT_EQ(first_by_to(one, 8), -1);
}

TEST(Lookups, RunIndexHoldsEveryKeyOfALargeTable) {
  std::vector<Link> links;
  uint32_t x = 12345;
  for (int i = 0; i < 200000; ++i) {
    x = x * 1664525u + 1013904223u;
    links.push_back({static_cast<int32_t>(x), static_cast<int32_t>(x >> 7), 0, 709});
  }
  links.push_back({-1, INT32_MIN, 0, 709});
  FlowTable t = table_of(links);
  for (size_t i = 0; i < t.by_from.records.size(); ++i) {
    ReachId key = t.by_from.records[i].from_id;
    if (key == 0 || (i > 0 && t.by_from.records[i - 1].from_id == key)) continue;
    ASSERT_EQ(first_by_from(t, key), static_cast<int32_t>(i)) << key;
  }
  for (size_t i = 0; i < t.by_to.records.size(); ++i) {
    ReachId key = t.by_to.records[i].to_id;
    if (key == 0 || (i > 0 && t.by_to.records[i - 1].to_id == key)) continue;
    ASSERT_EQ(first_by_to(t, key), static_cast<int32_t>(i)) << key;
  }
}

// Each run is reach 1's, given as (code, level) in table order; the answer
// is the position in the run, -1 for none.
struct ChooserRow {
  std::vector<std::pair<int32_t, int32_t>> run;
  int32_t chosen;
};

TEST(Lookups, DownstreamChooserTieBreaks) {
  const std::vector<ChooserRow> rows = {
      {{{709, 1}, {709, 0}}, 1},           {{{714, 3}, {709, 0}}, 1},
      {{{709, 0}, {714, 3}}, 1},           {{{709, 0}, {709, 0}}, 1},
      {{{709, 2}, {709, 1}, {709, 1}}, 2}, {{{709, 2}, {709, 5}}, 0},
      {{{712, 0}}, 0},                     {{{709, 1}, {710, 0}}, 0},
  };
  for (const ChooserRow &row : rows) {
    std::vector<Link> links = {{0, 5, 0, 709}, {2, 3, 0, 709}};  // runs around reach 1
    for (size_t i = 0; i < row.run.size(); ++i)
      links.push_back({1, static_cast<int32_t>(100 + i), row.run[i].second, row.run[i].first});
    FlowTable t = table_of(links);
    int32_t got = next_downstream_main(t, 1);
    ASSERT_GE(got, 0);
    EXPECT_EQ(t.by_from.records[static_cast<size_t>(got)].to_id - 100, row.chosen)
        << "run of " << row.run.size();
  }
  FlowTable t = table_of({{1, 2, 0, 709}, {0, 2, 0, 709}});
  EXPECT_EQ(next_downstream_main(t, 2), -1);
  EXPECT_EQ(next_downstream_main(t, 0), -1);
}

TEST(Lookups, UpstreamChooserTieBreaks) {
  const std::vector<ChooserRow> rows = {
      {{{709, 2}, {709, 0}, {709, 1}}, 1}, {{{709, 0}, {714, 4}}, 1},
      {{{714, 4}, {709, 3}}, 1},           {{{709, 5}, {714, 0}, {709, 7}}, 1},
      {{{709, 0}, {709, 0}}, 0},           {{{714, 1}, {714, 0}}, 1},
      {{{709, 1000}, {714, 5}}, 1},        {{{709, -3}, {709, 0}}, 0},
      {{{709, 998}}, 0},                   {{{709, 999}}, -1},
      {{{712, 0}}, -1},
  };
  for (const ChooserRow &row : rows) {
    std::vector<Link> links = {{5, 0, 0, 709}, {3, 2, 0, 709}};
    for (size_t i = 0; i < row.run.size(); ++i)
      links.push_back({static_cast<int32_t>(100 + i), 1, row.run[i].second, row.run[i].first});
    FlowTable t = table_of(links);
    int32_t got = next_upstream_main(t, 1);
    int32_t chosen = got < 0 ? -1 : t.by_to.records[static_cast<size_t>(got)].from_id - 100;
    EXPECT_EQ(chosen, row.chosen) << "run of " << row.run.size();
  }
  FlowTable t = table_of({{1, 2, 0, 709}, {2, 0, 0, 709}});
  EXPECT_EQ(next_upstream_main(t, 1), -1);
  EXPECT_EQ(next_upstream_main(t, 0), -1);
}

}  // namespace
