// Loading dflow.txt, ordering it, and the searches over it.
#include <gtest/gtest.h>

#include <functional>

#include "entry/entry.h"
#include "flow/flow.h"
#include "marvot_navigate.h"
#include "test_support.h"

namespace {

struct Loaded {
  std::vector<Link> links;
  LoadStats load;
};

std::vector<Link> links_of(const FlowRecords &records) {
  std::vector<Link> links;
  for (int64_t i = 0; i < records.count; ++i)
    links.push_back({static_cast<int32_t>(records.from_id[i]), static_cast<int32_t>(records.to_id[i]),
                     records.branch_level[i], records.flow_code[i]});
  return links;
}

Loaded load_bytes(const std::string &bytes, int workers = 1) {
  ScratchDir dir;
  write_file(dir.path + "dflow.txt", bytes);
  LoadOptions options;
  options.keep_line_numbers = true;
  options.workers = workers;
  FlowRecords records;
  Loaded out;
  EXPECT_EQ(load_flow_records(dir.path + "dflow.txt", options, records, out.load), LoadStatus::kLoaded);
  out.links = links_of(records);
  return out;
}

// from, to, level, code of each record, in table order; the tables here
// hold 32-bit ids.
std::vector<Link> links_of(const std::vector<FlowRecord> &records) {
  std::vector<Link> links;
  for (const FlowRecord &r : records)
    links.push_back({static_cast<int32_t>(r.from_id), static_cast<int32_t>(r.to_id), r.branch_level,
                     r.flow_code});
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
      // A CR that ends the file has no LF to pair with: a lone CR, kept, so
      // it makes a fourth field.
      {"cr ends the file", h + "11,12,0,709\r\n13,14,0,\r", {{11, 12, 0, 709}, {13, 14, 0, 0}}, 0},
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
    for (int workers : {1, 3}) {
      Loaded got = load_bytes(row.bytes, workers);
      EXPECT_EQ(got.links, row.links) << row.name << ", " << workers << " threads";
      EXPECT_EQ(got.load.skipped, row.skipped) << row.name << ", " << workers << " threads";
    }
  }
}

// Every line, read with room after it for the sixteen-byte field reading,
// loads as the byte rules of one line read it: digits of every length in
// every field, LF and CR LF, and the odd lines that the fast reading must
// leave to the byte rules.
TEST(Loader, FieldsReadSixteenBytesAtATimeAsTheByteRulesReadThem) {
  std::vector<std::string> lines;
  const std::string digits = "98765432109876543210";
  for (size_t n = 1; n <= digits.size(); ++n) {
    for (int field = 0; field < 4; ++field) {
      std::string fields[4] = {"11", "12", "0", "709"};
      fields[field] = digits.substr(0, n);
      for (const char *end : {"\n", "\r\n"})
        lines.push_back(fields[0] + "," + fields[1] + "," + fields[2] + "," + fields[3] + end);
    }
  }
  for (const char *odd : {"+11,12,0,709\n", "-11,12,0,709\n", " 11,12,0,709\n", "11,,12,0,709\n",
                          "11,12,0,709,5\n", "11,12,0,709 \n", "11,12,0,709\r\r\n", "11,12,0,7x9\n",
                          "11,12,0\n", "11,12,0,\n", "\n", "  \n", "11;12;0;709\n", "11,12,0,709\r7\n",
                          "0,0,0,0\n", "4294967297,4294967298,4294967299,4294967300\n"})
    lines.push_back(odd);
  // Four long fields: the longest plain line fills the first 64 bytes to
  // its line feed, or to its CR with the line feed past them.
  for (size_t n : {14, 15, 16}) {
    for (const char *end : {"\n", "\r\n"}) {
      const std::string field = digits.substr(0, n);
      lines.push_back(field + "," + field + "," + field + "," + field + end);
      lines.push_back(field + "," + field + "," + field + "," + digits.substr(0, n + 1) + end);
    }
  }
  // Each line of the table is followed by enough plain ones that the fast
  // reading is tried on it: line i is file line 2 + 8 i.
  const std::string tail = "1,2,0,709\n3,4,0,709\n5,6,0,709\n7,8,0,709\n8,9,0,709\n9,10,0,709\n1,3,0,709\n";
  std::string text = "h\n";
  for (const std::string &line : lines) text += line + tail;
  for (int workers : {1, 3}) {
    const Loaded got = load_bytes(text, workers);
    size_t record = 0;
    size_t skipped = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string &line = lines[i];
      const int64_t file_line = 2 + 8 * static_cast<int64_t>(i);
      size_t size = line.size() - 1;
      if (size > 0 && line[size - 1] == '\r') --size;
      FlowRecord r{};
      const bool is_record = parse_flow_line(line.data(), size, r, 32) == 4;
      const bool blank = line.find_first_not_of(" \t\r\n") == std::string::npos;
      // The records of the lines before this one and of their tails.
      while (record < got.load.record_lines.size() && got.load.record_lines[record] < file_line) ++record;
      const bool loaded = record < got.load.record_lines.size() && got.load.record_lines[record] == file_line;
      ASSERT_EQ(loaded, is_record) << line << workers;
      if (is_record) {
        const Link want{static_cast<int32_t>(r.from_id), static_cast<int32_t>(r.to_id), r.branch_level,
                        r.flow_code};
        EXPECT_EQ(got.links[record], want) << line << workers;
      } else if (!blank) {
        ASSERT_LT(skipped, got.load.skipped_lines.size()) << line << workers;
        EXPECT_EQ(got.load.skipped_lines[skipped++], file_line) << line << workers;
      }
    }
    EXPECT_EQ(skipped, got.load.skipped_lines.size()) << workers;
  }
}

TEST(Loader, KeepsTheFileLineOfRecordsAndSkippedLines) {
  Loaded got = load_bytes("h\r\n11,12,0,709\r\n\r\n1,2\r\n13,14,0,709\r\n");
  EXPECT_EQ(got.load.record_lines, (std::vector<int64_t>{2, 5}));
  EXPECT_EQ(got.load.skipped_lines, (std::vector<int64_t>{4}));
}

// The lines asked for, and no others: a caller that reports skipped lines
// alone is not given a line number per record.
TEST(Loader, KeepsOnlyTheLineNumbersAskedFor) {
  const std::string text = "h\n11,12,0,709\n1,2\n\n13,14,0,709\nx\n";
  struct Row {
    bool all, skipped;
    std::vector<int64_t> record_lines, skipped_lines;
  };
  const Row rows[] = {{false, false, {}, {}}, {true, false, {2, 5}, {3, 6}},
                      {false, true, {}, {3, 6}}, {true, true, {2, 5}, {3, 6}}};
  for (const Row &row : rows) {
    for (int workers : {1, 3}) {
      LoadOptions options;
      options.keep_line_numbers = row.all;
      options.keep_skipped_lines = row.skipped;
      options.workers = workers;
      FlowRecords records;
      LoadStats stats;
      parse_flow_text(text.data(), text.size(), options, records, stats);
      const std::string at = std::to_string(row.all) + std::to_string(row.skipped) + ", " +
                             std::to_string(workers) + " threads";
      EXPECT_EQ(records.count, 2) << at;
      EXPECT_EQ(stats.skipped, 2) << at;
      EXPECT_EQ(stats.record_lines, row.record_lines) << at;
      EXPECT_EQ(stats.skipped_lines, row.skipped_lines) << at;
    }
  }
}

TEST(Loader, ReadsALineOfAnyLengthWhole) {
  std::string line = "11,12,0,709," + std::string(300000, '9');
  Loaded got = load_bytes("h\r\n" + line + "\r\n" + std::string(250, ' ') + "5,6,0,709\r\n");
  EXPECT_EQ(got.links, (std::vector<Link>{{11, 12, 0, 709}, {5, 6, 0, 709}}));
}

TEST(Loader, LoadsPast50000Records) {
  std::vector<Link> links;
  for (int32_t i = 0; i < 50001; ++i) links.push_back({i + 1, i + 2, 0, 709});
  ScratchDir dir;
  CallResult r = run_call(dir, links, "none", "1");
  EXPECT_NE(r.messages.find(load_done(50001)), std::string::npos);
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

// Large tables go another way through the sort (a first scatter by the
// highest digit in which keys differ, then each bucket by the lower ones):
// random keys, crowded keys, keys that share their top digit, and 64-bit
// ids, wide or of one 14-digit stretch, must all come out ordered and
// stable, in large tables and small.
TEST(Sort, LargeTablesAreOrderedAndStable) {
  uint64_t x = 5;
  auto next = [&x] { return x = x * 6364136223846793005ull + 1442695040888963407ull; };
  auto high = [&next] { return static_cast<uint32_t>(next() >> 32); };
  const std::vector<std::function<int64_t()>> shapes = {
      [&] { return static_cast<int32_t>(high()); },
      [&] { return static_cast<int32_t>(high() % 1000) - 500; },
      [&] { return static_cast<int32_t>(high() % 4000000); },
      [&] { return static_cast<int64_t>(next()); },
      [&] { return 55000100000000 + static_cast<int64_t>(next() >> 24); },
      [&] { return static_cast<int64_t>(high() % 3) * (int64_t{1} << 40) - (int64_t{1} << 40); },
  };
  for (int32_t size : {150000, 3000}) {
    for (size_t shape = 0; shape < shapes.size(); ++shape) {
      FlowTable table;
      for (int32_t i = 0; i < size; ++i)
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
              << "shape " << shape << " of " << size << " at " << i;
        }
        for (const FlowRecord &f : r) {
          const FlowRecord &o = loaded[static_cast<size_t>(f.ordinal)];
          ASSERT_TRUE(o.from_id == f.from_id && o.to_id == f.to_id) << "shape " << shape;
        }
        // The run index finds the first record of every run by its whole id.
        for (size_t i = 0; i < r.size(); ++i) {
          if (key(r[i]) == 0 || (i > 0 && key(r[i]) == key(r[i - 1]))) continue;
          ASSERT_EQ(by_to ? first_by_to(table, key(r[i])) : first_by_from(table, key(r[i])),
                    static_cast<int32_t>(i))
              << "shape " << shape << " of " << size;
        }
      }
    }
  }
}

TEST(Loader, MissingFilesAndDirectoriesAreNotOpened) {
  ScratchDir dir;
  LoadOptions options;
  FlowRecords records;
  LoadStats stats;
  EXPECT_EQ(load_flow_records(dir.path + "absent.txt", options, records, stats), LoadStatus::kNotOpened);
  EXPECT_EQ(load_flow_records(dir.path, options, records, stats), LoadStatus::kNotOpened);
}

// Ids of 64 bits: 14-digit national ids stay whole, and wrap modulo 2^64;
// at width 32 the same text wraps modulo 2^32 as a call reads it. Level and
// code are 32-bit either way.
TEST(Loader, IdWidthSetsTheModulusOfIdsAlone) {
  const std::string bytes =
      "h\n55000100000001,-55000100000002,4294967297,4294967305\n"
      "18446744073709551617,-9223372036854775809,0,709\n";
  for (int width : {32, 64}) {
    ScratchDir dir;
    write_file(dir.path + "dflow.txt", bytes);
    LoadOptions options;
    options.id_width = width;
    FlowRecords r;
    LoadStats stats;
    ASSERT_EQ(load_flow_records(dir.path + "dflow.txt", options, r, stats), LoadStatus::kLoaded);
    ASSERT_EQ(r.count, 2);
    if (width == 64) {
      EXPECT_EQ(r.from_id[0], 55000100000001);
      EXPECT_EQ(r.to_id[0], -55000100000002);
      EXPECT_EQ(r.from_id[1], 1);
      EXPECT_EQ(r.to_id[1], INT64_MAX);
    } else {
      EXPECT_EQ(r.from_id[0], static_cast<int32_t>(static_cast<uint32_t>(55000100000001 % 4294967296)));
      EXPECT_EQ(r.to_id[0], static_cast<int32_t>(0u - static_cast<uint32_t>(55000100000002 % 4294967296)));
      EXPECT_EQ(r.from_id[1], 1);
      EXPECT_EQ(r.to_id[1], -1);
    }
    EXPECT_EQ(r.branch_level[0], 1);
    EXPECT_EQ(r.flow_code[0], 9);
  }
}

// A table of many pieces: every thread count gives the records, the skipped
// lines and their line numbers that one thread gives, with long lines, CRs,
// blank and short lines scattered across the pieces' ends.
TEST(Loader, EveryThreadCountLoadsWhatOneThreadLoads) {
  std::string bytes = "from,to,level,code\r\n";
  uint32_t x = 77;
  auto next = [&x] { return x = x * 1664525u + 1013904223u; };
  for (int i = 0; i < 400000; ++i) {
    const uint32_t r = next();
    if (r % 97 == 0) bytes += "\r\n";
    else if (r % 89 == 0) bytes += "1,2,3\n";
    else if (r % 5003 == 0) bytes += std::to_string(r) + "," + std::string(3000, '7') + ",0,709\n";
    else bytes += std::to_string(r >> 3) + "," + std::to_string(next() >> 5) + ",0," +
                  std::to_string(709 + r % 7) + (r % 3 == 0 ? "\r\n" : "\n");
  }
  bytes += "5,6,0,709";  // a last line without a line feed
  const Loaded one = load_bytes(bytes, 1);
  ASSERT_GT(one.links.size(), 390000u);
  for (int workers : {2, 3, 8}) {
    const Loaded many = load_bytes(bytes, workers);
    EXPECT_EQ(many.links, one.links) << workers;
    EXPECT_EQ(many.load.skipped, one.load.skipped) << workers;
    EXPECT_EQ(many.load.skipped_lines, one.load.skipped_lines) << workers;
    EXPECT_EQ(many.load.record_lines, one.load.record_lines) << workers;
  }
  // Text in memory loads by the same rules.
  LoadOptions options;
  options.workers = 3;
  FlowRecords records;
  LoadStats stats;
  parse_flow_text(bytes.data(), bytes.size(), options, records, stats);
  EXPECT_EQ(links_of(records), one.links);
}

// The network a call builds holds the runs that its walks read, in load
// order within a run, and the mainstem choices made from them.
TEST(Network, RunsInLoadOrderForTheWalksThatNeedThem) {
  const std::vector<Link> input = {{11, 13, 0, 709}, {11, 12, 0, 709}, {10, 12, 0, 709}, {0, 10, 0, 709}};
  struct Row {
    const char *checks;
    bool down, up;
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
    state.flow_path = state.data_prefix + "dflow.txt";
    Read_all(state);
    const Network &net = state.network;
    ASSERT_EQ(net.links, 4) << row.checks;
    ASSERT_EQ(net.reaches, 5u) << row.checks;
    auto run = [&](const LinkRuns &runs, int64_t id) {
      std::vector<int64_t> far;
      if (runs.begin == nullptr) return far;  // not built
      const Reach r = find_reach(net, id);
      for (uint32_t p = runs.begin[r]; p < runs.begin[r + 1]; ++p) far.push_back(net.ids[runs.far[p]]);
      return far;
    };
    using Ids = std::vector<int64_t>;
    EXPECT_EQ(run(net.down, 11), row.down ? (Ids{13, 12}) : Ids{}) << row.checks;
    EXPECT_EQ(run(net.up, 12), row.up ? (Ids{11, 10}) : Ids{}) << row.checks;
    // Reach 0 is no reach: no run of its own, but a far end like any other.
    EXPECT_EQ(run(net.down, 0), Ids{}) << row.checks;
    EXPECT_EQ(run(net.up, 10), row.up ? (Ids{0}) : Ids{}) << row.checks;
    // The mainstem choices only for the walks that take them.
    const bool mainstem = std::string(row.checks).find("N01") != std::string::npos ||
                          std::string(row.checks).find("N02") != std::string::npos;
    EXPECT_EQ(net.down.main != nullptr, row.down && mainstem) << row.checks;
    if (net.down.main != nullptr) {
      EXPECT_EQ(net.ids[net.down.main[find_reach(net, 11)]], 12) << row.checks;
    }
    EXPECT_EQ(find_reach(net, 99), kNoReach);
  }
}

// Numbering, runs and choices are the same for every thread count, every
// hash seed and both id widths (the ids here fit in 32 bits, and each width
// numbers with a table of its own), and every id is found again, with and
// without the lookup.
// The network of a table's text, loaded and built on `workers` threads
// with ids of `width` bits, with the lookup of ids when `index`.
std::unique_ptr<Network> network_of_text(const std::string &bytes, int workers, bool index, int width) {
  LoadOptions options;
  options.id_width = width;
  options.workers = workers;
  FlowRecords records;
  LoadStats stats;
  parse_flow_text(bytes.data(), bytes.size(), options, records, stats);
  auto net = std::make_unique<Network>();
  NetworkParts parts;
  parts.index = index;
  build_network(records, width, workers, parts, *net);
  return net;
}

TEST(Network, EveryThreadCountBuildsTheSameNetwork) {
  std::string bytes = "h\n";
  uint64_t x = 5;
  auto next = [&x] { return x = x * 6364136223846793005ull + 1442695040888963407ull; };
  for (int i = 0; i < 300000; ++i) {
    const uint64_t r = next();
    // Crowded ids, so that runs of many links form, and reach 0 now and then.
    const int64_t from = static_cast<int64_t>(r >> 45) - 200000;
    const int64_t to = r % 50 == 0 ? 0 : static_cast<int64_t>(next() >> 40);
    bytes += std::to_string(from) + "," + std::to_string(to) + "," + std::to_string(r % 3) + "," +
             (r % 11 == 0 ? "714" : "709") + "\n";
  }
  auto build = [&](int workers, bool index, int width) { return network_of_text(bytes, workers, index, width); };
  const auto one = build(1, false, 64);
  auto same = [](const LinkRuns &a, const LinkRuns &b, uint32_t slots) {
    for (uint32_t r = 0; r <= slots; ++r) {
      if (a.begin[r + 1] != b.begin[r + 1] || a.main[r] != b.main[r]) return false;
      for (uint32_t p = a.begin[r]; p < a.begin[r + 1]; ++p)
        if (a.far[p] != b.far[p] || a.kind[p] != b.kind[p]) return false;
    }
    return true;
  };
  struct Row {
    int workers, width;
    bool index;  // the lookup of ids kept, which the threads' numbering numbers in its table
  };
  const Row rows[] = {{2, 64, true},  {3, 64, true}, {8, 64, true}, {1, 32, true},
                      {3, 32, true},  {4, 32, true}, {8, 32, true}, {1, 32, false},
                      {4, 32, false}, {8, 32, false}};
  for (const Row &row : rows) {
    const auto many = build(row.workers, row.index, row.width);
    const std::string at = std::to_string(row.workers) + " threads, " + std::to_string(row.width) +
                           " bits" + (row.index ? ", lookup" : "");
    // Each network hashes with a seed of its own and keeps the threads it
    // was built with; neither changes what it holds.
    EXPECT_NE(many->hash_seed, one->hash_seed) << at;
    EXPECT_EQ(many->workers, row.workers);
    ASSERT_EQ(many->slots, one->slots) << at;
    ASSERT_EQ(many->reaches, one->reaches) << at;
    EXPECT_TRUE(std::equal(&one->ids[0], &one->ids[0] + one->slots, &many->ids[0])) << at;
    EXPECT_TRUE(same(one->down, many->down, one->slots)) << at;
    EXPECT_TRUE(same(one->up, many->up, one->slots)) << at;
    if (!row.index) continue;  // without a lookup, finding an id is a search of every reach
    for (uint32_t d = 0; d < many->slots; ++d) ASSERT_EQ(find_reach(*many, many->ids[d]), d) << at;
    EXPECT_EQ(find_reach(*many, 1) == kNoReach, find_reach(*one, 1) == kNoReach);
    // A 32-bit network holds no id beyond 32 bits, whatever its low half.
    if (row.width == 32) {
      EXPECT_EQ(find_reach(*many, many->ids[1] + (int64_t{1} << 32)), kNoReach) << at;
    }
  }
  // Ids are numbered in the order they first appear, from before to.
  EXPECT_EQ(one->ids[1], static_cast<int64_t>(std::stoll(bytes.substr(2))));
}

// A table whose every link names two ids of its own holds twice the ids
// a river network does: the numbering's first table is too small for
// them, and the table that replaces it numbers them as one thread does.
TEST(Network, IdsBeyondOneAReachNumberAsOneThreadNumbers) {
  std::string bytes = "h\n";
  constexpr int kLinks = 200000;
  for (int i = 0; i < kLinks; ++i)
    bytes += std::to_string(3 * i + 1) + "," + std::to_string(3 * i + 2) + ",0,709\n";
  for (int workers : {1, 4, 8}) {
    for (bool index : {false, true}) {
      const auto net = network_of_text(bytes, workers, index, 32);
      const std::string at = std::to_string(workers) + " threads" + (index ? ", lookup" : "");
      ASSERT_EQ(net->slots, 2u * kLinks + 1) << at;
      ASSERT_EQ(net->reaches, 2u * kLinks) << at;
      for (uint32_t d = 1; d < net->slots; ++d) {
        // Reach 2k + 1 is the from_id of link k, 2k + 2 its to_id.
        const int64_t want = 3 * static_cast<int64_t>((d - 1) / 2) + 1 + static_cast<int64_t>((d - 1) % 2);
        ASSERT_EQ(net->ids[d], want) << at << " reach " << d;
      }
      for (uint32_t d = 1; d < net->slots; d += 2) {
        ASSERT_EQ(net->up.begin[d + 2] - net->up.begin[d + 1], 1u) << at;  // d + 1 has d upstream
        ASSERT_EQ(net->up.far[net->up.begin[d + 1]], d) << at;
      }
      if (index) {
        for (uint32_t d = 1; d < net->slots; d += 997) ASSERT_EQ(find_reach(*net, net->ids[d]), d) << at;
        EXPECT_EQ(find_reach(*net, 3), kNoReach) << at;
      }
    }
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

std::unique_ptr<Network> network_of(const std::vector<Link> &links) {
  const std::string text = flow_file(links);
  LoadOptions options;
  FlowRecords records;
  LoadStats stats;
  parse_flow_text(text.data(), text.size(), options, records, stats);
  auto net = std::make_unique<Network>();
  build_network(records, 32, 1, NetworkParts{}, *net);
  return net;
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
    const auto net = network_of(links);
    const Reach next = net->down.main[find_reach(*net, 1)];
    ASSERT_NE(next, kNoReach);
    EXPECT_EQ(net->ids[next] - 100, row.chosen) << "run of " << row.run.size();
  }
  FlowTable t = table_of({{1, 2, 0, 709}, {0, 2, 0, 709}});
  EXPECT_EQ(network_of({{1, 2, 0, 709}, {0, 2, 0, 709}})->down.main[0], kNoReach);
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
    const auto net = network_of(links);
    const Reach next = net->up.main[find_reach(*net, 1)];
    EXPECT_EQ(next == kNoReach ? -1 : net->ids[next] - 100, row.chosen) << "run of " << row.run.size();
  }
  FlowTable t = table_of({{1, 2, 0, 709}, {2, 0, 0, 709}});
  EXPECT_EQ(next_upstream_main(t, 1), -1);
  EXPECT_EQ(next_upstream_main(t, 0), -1);
}

}  // namespace
