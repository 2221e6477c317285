// marvot-navigate check: every planted fault found with its lines and the
// exit status, the summary against the library's own walks, and the
// tables it cannot check.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "cli_run.h"
#include "marvot_navigate.h"
#include "toolkit.h"

namespace {

// Every kind of fault at once; line numbers count from the header as 1, the
// blank line 11 included.
const char kFaultyTable[] =
    "from_id,to_id,branch_level,flow_code\n"  // 1
    "11,12,0,709\n"                           // 2
    "12,13,0,709\n"                           // 3
    "13,14,0,709\n"                           // 4
    "40,40,0,709\n"                           // 5  self-loop
    "20,21,0,709\n"                           // 6  cycle 20, 21, 22
    "21,22,0,714\n"                           // 7
    "22,20,1,709\n"                           // 8
    "11,12,1,710\n"                           // 9  line 2 again; another code
    "5,6\n"                                   // 10 skipped
    "\n"                                      // 11 blank: passed over
    "30,31,0,709\n"                           // 12 cycle 30, 31
    "31,30,0,709\n"                           // 13
    "12,0,1,709\n"                            // 14 reach 0
    "0,13,0,709\n"                            // 15 reach 0
    "50,51,0,709\n"                           // 16 a loop that only N01 follows
    "51,50,0,712\n"                           // 17
    ",,,\n"                                   // 18 skipped
    "0011,13,0,709\n"                         // 19 11 to 13
    " 11, 13 ,2,709\n"                        // 20 11 to 13 again
    "14,60,0,709\n";                          // 21

const char kFaultyReport[] =
    "self-loop on line 5: 40 to 40 (flow code 709)\n"
    "duplicated link 11 to 12 on lines 2, 9\n"
    "duplicated link 11 to 13 on lines 19, 20\n"
    "cycle of 3 reaches: 20, 21, 22 (links on lines 6, 7, 8)\n"
    "cycle of 2 reaches: 30, 31 (links on lines 12, 13)\n"
    "link naming reach 0 on line 14: 12 to 0\n"
    "link naming reach 0 on line 15: 0 to 13\n"
    "skipped line 10: fewer than four fields\n"
    "skipped line 18: fewer than four fields\n"
    "warning: line 9: 11 to 12 has flow code 710, which N02, N03 and N04 never follow\n"
    "warning: line 17: 51 to 50 has flow code 712, which N02, N03 and N04 never follow\n"
    // 13 reaches; outlets 60 and 51; 11 is the one headwater, and N01 from
    // it takes the last main-path link of its run, 11 to 13.
    "links: 17\n"
    "reaches: 13\n"
    "basins: 2\n"
    "largest basin: outlet 60, 5 reaches\n"
    "longest main stem: from headwater 11, 4 reaches\n"
    "faults: 9 (1 self-loop, 2 duplicated links, 2 cycles, 2 links naming reach 0, 2 skipped "
    "lines)\n"
    "warnings: 2\n";

TEST(Check, FindsEveryPlantedFaultWithItsLines) {
  ScratchDir dir;
  write_file(dir.path + "dflow.txt", crlf(kFaultyTable));
  const CliRun run = run_cli(dir, {"check", "--table", dir.path + "dflow.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kFaultyReport);
  EXPECT_EQ(run.err, "");
}

// The findings of a report, without the summary.
std::string findings(const std::string &out) { return out.substr(0, out.find("links: ")); }

TEST(Check, EachFaultAloneAndWhatIsNoFault) {
  struct Row {
    const char *name;
    const char *data;  // lines after the header
    int status;
    const char *findings;
  };
  const Row rows[] = {
      {"clean", "1,2,0,709\n2,3,0,709\n", 0, ""},
      {"self-loop of any code", "1,2,0,709\n7,7,3,714\n", 1,
       "self-loop on line 3: 7 to 7 (flow code 714)\n"},
      {"self-loop of another code is also a warning", "7,7,0,710\n", 1,
       "self-loop on line 2: 7 to 7 (flow code 710)\n"
       "warning: line 2: 7 to 7 has flow code 710, which N02, N03 and N04 never follow\n"},
      {"duplicates whatever the level, code and digits",
       "11,12,0,709\n+11,0012,5,714\n2,3,0,709\n11,12 ,1,709\n", 1,
       "duplicated link 11 to 12 on lines 2, 3, 5\n"},
      {"same reaches, other direction: no duplicate", "1,2,0,709\n2,3,1,709\n3,4,0,709\n", 0, ""},
      {"cycle over 714 links", "1,2,0,714\n2,1,0,714\n", 1,
       "cycle of 2 reaches: 1, 2 (links on lines 2, 3)\n"},
      {"cycle of negative ids with a way out", "-1,-2,0,709\n-2,-3,1,709\n-3,-1,0,709\n-2,4,0,709\n",
       1, "cycle of 3 reaches: -3, -2, -1 (links on lines 2, 3, 4)\n"},
      {"no cycle through reach 0", "1,0,0,709\n0,1,0,709\n", 1,
       "link naming reach 0 on line 2: 1 to 0\nlink naming reach 0 on line 3: 0 to 1\n"},
      {"a loop through another code is a warning only", "1,2,0,709\n2,1,0,710\n", 0,
       "warning: line 3: 2 to 1 has flow code 710, which N02, N03 and N04 never follow\n"},
      {"a braid is no cycle", "1,2,0,709\n1,3,1,709\n2,4,0,709\n3,4,0,709\n", 0, ""},
      {"skipped line", "1,2,0,709\n3,4,5\n", 1, "skipped line 3: fewer than four fields\n"},
  };
  for (const Row &row : rows) {
    ScratchDir dir;
    write_file(dir.path + "dflow.txt", crlf(std::string("from,to,level,code\n") + row.data));
    const CliRun run = run_cli(dir, {"check", "--table", dir.path + "dflow.txt"});
    EXPECT_EQ(run.status, row.status) << row.name;
    EXPECT_EQ(findings(run.out), row.findings) << row.name;
  }
}

TEST(Check, SummaryOfSmallShapes) {
  struct Row {
    const char *name;
    const char *data;
    TableSummary expected;  // links, reaches, basins, outlet, size, headwater, stem
  };
  const Row rows[] = {
      {"a split to two outlets counts its reaches in both", "4,1,0,709\n1,2,0,709\n1,3,1,709\n",
       {3, 4, 2, 2, 3, 4, 3}},
      {"reaches above a split and beside it", "10,11,0,709\n11,12,0,709\n11,13,1,709\n"
                                              "14,13,0,709\n15,14,0,709\n",
       {5, 6, 2, 13, 5, 10, 3}},
      {"a cycle above an outlet belongs to its basin; N01 stops on it",
       "5,6,0,709\n6,5,0,709\n6,7,1,709\n8,5,0,709\n", {4, 4, 1, 7, 4, 8, 3}},
      {"a link of another code leaves no basin", "1,2,0,710\n", {1, 2, 2, 1, 1, 1, 2}},
      {"a reach draining to reach 0 is no outlet", "1,0,0,709\n2,1,0,709\n",
       {2, 2, 0, 0, 0, 2, 2}},
  };
  for (const Row &row : rows) {
    ScratchDir dir;
    write_file(dir.path + "dflow.txt", std::string("from,to,level,code\n") + row.data);
    CheckReport report;
    std::string error;
    ASSERT_NE(check_flow_table(dir.path + "dflow.txt", report, error), kCheckNoTable) << error;
    const TableSummary &s = report.summary;
    const TableSummary &e = row.expected;
    EXPECT_EQ(s.links, e.links) << row.name;
    EXPECT_EQ(s.reaches, e.reaches) << row.name;
    EXPECT_EQ(s.basins, e.basins) << row.name;
    EXPECT_EQ(s.largest_outlet, e.largest_outlet) << row.name;
    EXPECT_EQ(s.largest_basin, e.largest_basin) << row.name;
    EXPECT_EQ(s.longest_headwater, e.longest_headwater) << row.name;
    EXPECT_EQ(s.longest_stem, e.longest_stem) << row.name;
  }
}

TEST(Check, TablesItCannotCheckGiveStatus2AndTheProcessGoesOn) {
  ScratchDir dir;
  write_file(dir.path + "header.txt", "from,to,level,code\r\n");
  write_file(dir.path + "short.txt", "from,to,level,code\r\n1,2\r\n,,,\r\n");
  struct Row {
    std::string path;
    std::string message;
  };
  const Row rows[] = {
      {dir.path + "none.txt", "cannot open the flow table " + dir.path + "none.txt"},
      {dir.path, "cannot open the flow table " + dir.path},
      {dir.path + "header.txt", "the flow table " + dir.path + "header.txt holds no record"},
      {dir.path + "short.txt", "the flow table " + dir.path +
                                   "short.txt holds no record (2 lines skipped: fewer than four "
                                   "fields)"},
  };
  for (const Row &row : rows) {
    // In this process: the library's load stage would end it here.
    CheckReport report;
    std::string error;
    EXPECT_EQ(check_flow_table(row.path, report, error), kCheckNoTable) << row.path;
    EXPECT_EQ(error, row.message);
    const CliRun run = run_cli(dir, {"check", "--table", row.path});
    EXPECT_EQ(run.status, 2) << row.path;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "marvot-navigate check: " + row.message + "\n");
  }
}

TEST(Check, ALongCycleIsOneGroup) {
  // A ring of 200,000 reaches: found without a deep call stack.
  constexpr int kRing = 200000;
  std::string text = "from,to,level,code\n";
  for (int k = 0; k < kRing; ++k)
    text += std::to_string(1000 + k) + "," + std::to_string(1000 + (k + 1) % kRing) + ",0,709\n";
  ScratchDir dir;
  write_file(dir.path + "ring.txt", text);
  CheckReport report;
  std::string error;
  ASSERT_EQ(check_flow_table(dir.path + "ring.txt", report, error), kCheckFaults);
  ASSERT_EQ(report.cycles.size(), 1u);
  EXPECT_EQ(report.cycles[0].reaches.size(), static_cast<size_t>(kRing));
  EXPECT_EQ(report.cycles[0].reaches.front(), 1000);
  EXPECT_EQ(report.cycles[0].lines.size(), static_cast<size_t>(kRing));
  EXPECT_EQ(report.cycles[0].lines.back(), kRing + 1);
  EXPECT_EQ(report.summary.basins, 0);
  EXPECT_EQ(report.summary.longest_stem, 0);  // no headwater on a ring
}

std::vector<Link> links_of_file(const std::string &path) {
  std::vector<Link> links;
  const std::string text = read_file(path);
  size_t pos = text.find('\n') + 1;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    Link l{};
    if (std::sscanf(text.c_str() + pos, "%d,%d,%d,%d", &l.from, &l.to, &l.level, &l.code) == 4)
      links.push_back(l);
    pos = end == std::string::npos ? text.size() : end + 1;
  }
  return links;
}

size_t reaches_of_call(const ScratchDir &dir, const char *checks, ReachId start) {
  EXPECT_EQ(drainnavigation(request_for(dir, checks, std::to_string(start)).c_str()), 0);
  return result_reaches(read_file(dir.path + "net/results.txt")).size();
}

// The summary against the library's own walks: the N03 call from each
// outlet gives its basin, the N01 call from each headwater its main stem.
void expect_summary_from_walks(const std::string &table_path) {
  SCOPED_TRACE(table_path);
  const std::vector<Link> links = links_of_file(table_path);
  ScratchDir dir;
  write_file(dir.path + "net/dflow.txt", read_file(table_path));
  std::set<ReachId> reaches, leaving, entered;
  for (const Link &l : links) {
    if (l.from != 0) reaches.insert(l.from);
    if (l.to != 0) reaches.insert(l.to);
    if (l.code == 709 || l.code == 714) leaving.insert(l.from);
    entered.insert(l.to);
  }
  TableSummary expected;
  expected.links = static_cast<int64_t>(links.size());
  expected.reaches = static_cast<int64_t>(reaches.size());
  for (ReachId r : reaches) {
    if (leaving.count(r) == 0) {
      ++expected.basins;
      const int64_t size = static_cast<int64_t>(reaches_of_call(dir, "N03", r));
      if (size > expected.largest_basin) {
        expected.largest_basin = size;
        expected.largest_outlet = r;
      }
    }
    if (entered.count(r) == 0) {
      const int64_t stem = static_cast<int64_t>(reaches_of_call(dir, "N01", r));
      if (stem > expected.longest_stem) {
        expected.longest_stem = stem;
        expected.longest_headwater = r;
      }
    }
  }
  CheckReport report;
  std::string error;
  ASSERT_EQ(check_flow_table(table_path, report, error), kCheckClean) << error;
  const TableSummary &s = report.summary;
  EXPECT_EQ(s.links, expected.links);
  EXPECT_EQ(s.reaches, expected.reaches);
  EXPECT_EQ(s.basins, expected.basins);
  EXPECT_EQ(s.largest_outlet, expected.largest_outlet);
  EXPECT_EQ(s.largest_basin, expected.largest_basin);
  EXPECT_EQ(s.longest_headwater, expected.longest_headwater);
  EXPECT_EQ(s.longest_stem, expected.longest_stem);
}

TEST(Check, SummaryAgreesWithTheWalksOnRealNetworks) {
  expect_summary_from_walks(MARVOT_EXAMPLES "/walker/dflow.txt");
  expect_summary_from_walks(MARVOT_TEST_DATA "/new_hope/dflow.txt");
}

TEST(Check, TheBundledNetworkIsClean) {
  ScratchDir dir;
  const CliRun run = run_cli(dir, {"check", "--table", MARVOT_EXAMPLES "/walker/dflow.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "links: 61\n"
            "reaches: 62\n"
            "basins: 1\n"
            "largest basin: outlet 5329303, 62 reaches\n"
            "longest main stem: from headwater 5329871, 22 reaches\n"
            "faults: 0\n"
            "warnings: 0\n");
}

TEST(CheckUsage, BadArgumentsGiveAClearMessageAndStatus64) {
  ScratchDir dir;
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  const Row rows[] = {
      {{"check"}, "--table is required"},
      {{"check", "--table"}, "--table needs a value"},
      {{"check", "--table="}, "--table needs a path"},
      {{"check", "--bogus"}, "unknown option --bogus"},
      {{"check", "--table", "a", "--table", "b"}, "--table given twice"},
      {{"check", "--table", "a", "b"}, "unexpected argument \"b\""},
  };
  for (const Row &row : rows) {
    const CliRun run = run_cli(dir, row.args);
    EXPECT_EQ(run.status, kUsageError) << row.message;
    EXPECT_EQ(run.err, "marvot-navigate check: " + row.message +
                           "\nTry 'marvot-navigate check --help'.\n");
  }
  const CliRun help = run_cli(dir, {"check", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: marvot-navigate check --table PATH", 0), 0u);
  // The help says which loops N01 reports that the check does not list.
  EXPECT_NE(help.out.find("N01 also follows a link of another code"), std::string::npos);
}

}  // namespace
