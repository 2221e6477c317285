// marvot-navigate check: every planted fault found with its lines and the
// exit status, the summary against the library's own walks, and the
// tables it cannot check.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "test_support.h"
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
    "skipped line 10: fewer than four fields\n"
    "skipped line 18: fewer than four fields\n"
    "warning: line 9: 11 to 12 has flow code 710, which N02, N03 and N04 never follow\n"
    "warning: line 17: 51 to 50 has flow code 712, which N02, N03 and N04 never follow\n"
    "information: line 14: 12 to 0, a to of 0 marks a terminal\n"
    "information: line 15: 0 to 13, a from of 0 marks a network start\n"
    // 13 reaches; outlets 60 and 51; 11 is the one headwater (the link from
    // 0 enters 13, not 11), and N01 from it takes the last main-path link of
    // its run, 11 to 13. 11 is the one divergence: 12 to 0 leads to no reach.
    "links: 17\n"
    "reaches: 13\n"
    "divergences: 1\n"
    "basins: 2\n"
    "basin: outlet 60, 5 reaches, 1 divergence\n"
    "basin: outlet 51, 2 reaches, 0 divergences\n"
    "longest main stem (the longest N01 walk from any headwater): from headwater 11, 4 "
    "reaches\n"
    "faults: 7 (1 self-loop, 2 duplicated links, 2 cycles, 2 skipped lines)\n"
    "warnings: 2\n"
    "information: 2 links naming reach 0\n";

// Findings go to standard output even when the status is 1; standard error must stay empty, so a
// caller can tell a faulty table from a failed run.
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

// Each row holds one finding or a near miss of one, so a change in a single rule fails under the
// row's name. Only faults raise the status to 1; rows with nothing but warnings or information
// expect 0.
TEST(Check, EachFaultAloneAndWhatIsNoFault) {
  struct Row {
    const char *name;
    const char *data;  // lines after the header
    int status;
    const char *findings;
  };
  // Links are compared by the numbers they load as, not by their text: "+11,0012" repeats "11,12".
  // An id beyond 32 bits wraps modulo 4294967296: 55000100000001 less 12806 times that is
  // -1251192575. The same wrap turns +0004294967296 into 0, so that row also gets the information
  // line for a to of 0. Cycle members are listed in ascending order, negative ids included, and a
  // link that leaves the cycle, such as -2 to 4, is not among its lines.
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
      {"reach 0 is information, and no cycle runs through it", "1,0,0,709\n0,1,0,709\n", 0,
       "information: line 2: 1 to 0, a to of 0 marks a terminal\n"
       "information: line 3: 0 to 1, a from of 0 marks a network start\n"},
      {"ids beyond 32 bits, with what they load as",
       "55000100000001,2,0,709\n-2147483649,2147483648,0,709\n2147483647,-2147483647,0,709\n"
       "1, +0004294967296 ,0,709\n", 0,
       "warning: line 2: field 1, 55000100000001, is outside the 32-bit signed range and loads "
       "as -1251192575\n"
       "warning: line 3: field 1, -2147483649, is outside the 32-bit signed range and loads as "
       "2147483647\n"
       "warning: line 3: field 2, 2147483648, is outside the 32-bit signed range and loads as "
       "-2147483648\n"
       "warning: line 5: field 2, +0004294967296, is outside the 32-bit signed range and loads "
       "as 0\n"
       "information: line 5: 1 to 0, a to of 0 marks a terminal\n"},
      {"a loop through another code is a warning only", "1,2,0,709\n2,1,0,710\n", 0,
       "warning: line 3: 2 to 1 has flow code 710, which N02, N03 and N04 never follow\n"},
      {"a braid is no cycle", "1,2,0,709\n1,3,1,709\n2,4,0,709\n3,4,0,709\n", 0, ""},
      {"skipped line", "1,2,0,709\n3,4,5\n", 1, "skipped line 3: fewer than four fields\n"},
  };
  for (const Row &row : rows) {
    // A new folder for each row, so no row can read the table of the one before.
    ScratchDir dir;
    write_file(dir.path + "dflow.txt", crlf(std::string("from,to,level,code\n") + row.data));
    const CliRun run = run_cli(dir, {"check", "--table", dir.path + "dflow.txt"});
    EXPECT_EQ(run.status, row.status) << row.name;
    // The cut is at the first "links: ", which opens the summary. A finding worded with that same
    // text would be cut short here. If the summary is missing, the whole output is compared.
    EXPECT_EQ(findings(run.out), row.findings) << row.name;
  }
}

// A table without its header loses its first link: said, with what the
// loading rules make of it.
TEST(Check, ALine1ThatReadsAsALinkIsWarnedOf) {
  // A warning needs four numbers, not just four fields: the usual header has four fields and
  // passes. Empty fields are passed over, so ",,7,8,0,709" still reads as the link 7 to 8, while
  // "11,12" is too short.
  const struct {
    const char *line1;
    bool warned;
  } rows[] = {{"11,12,0,709", true}, {" -5,6,0,709", true}, {",,7,8,0,709", true},
              {"from,to,level,code", false}, {"11,12", false}, {"", false}};
  for (const auto &row : rows) {
    ScratchDir dir;
    write_file(dir.path + "dflow.txt", crlf(std::string(row.line1) + "\n12,13,0,709\n"));
    const CliRun run = run_cli(dir, {"check", "--table", dir.path + "dflow.txt"});
    EXPECT_EQ(run.status, 0) << row.line1;
    EXPECT_EQ(findings(run.out),
              row.warned ? "warning: line 1 reads as a link, but line 1 is always skipped as the "
                           "header\n"
                         : "")
        << row.line1;
    // The leading newline ties the match to the start of a line. The count is printed even when it
    // is 0.
    EXPECT_NE(run.out.find(row.warned ? "\nwarnings: 1\n" : "\nwarnings: 0\n"),
              std::string::npos)
        << row.line1;
  }
}

// Six basins: the summary keeps the five largest, --basins gives all.
TEST(Check, BasinsBeyondTheLargestFiveComeWithTheOption) {
  ScratchDir dir;
  std::string table = "from,to,level,code\n";
  // For b = 2 this writes 201 to 200 and 202 to 201, so basin b has b + 1 reaches. The basins are
  // written smallest first, while the report must give them largest first.
  for (int b = 1; b <= 6; ++b)
    for (int k = 0; k < b; ++k)  // basin b: a chain of b links into outlet 100 * b
      table += std::to_string(100 * b + k + 1) + "," + std::to_string(100 * b + k) + ",0,709\n";
  // 606 already drains to 605, so this second way out makes it a divergence. Both ways end at 600,
  // so neither the number of basins nor the 7 reaches of this one change.
  table += "606,600,1,709\n";  // a divergence within basin 600
  write_file(dir.path + "dflow.txt", crlf(table));
  const CliRun some = run_cli(dir, {"check", "--table", dir.path + "dflow.txt"});
  const CliRun all = run_cli(dir, {"check", "--basins", "--table", dir.path + "dflow.txt"});
  EXPECT_EQ(some.status, 0) << some.err;
  EXPECT_EQ(all.status, 0) << all.err;
  const char kLargest[] =
      "basin: outlet 600, 7 reaches, 1 divergence\n"
      "basin: outlet 500, 6 reaches, 0 divergences\n"
      "basin: outlet 400, 5 reaches, 0 divergences\n"
      "basin: outlet 300, 4 reaches, 0 divergences\n"
      "basin: outlet 200, 3 reaches, 0 divergences\n";
  // The colon matters: the basin lines also say "divergences", but without one.
  const std::string summary = some.out.substr(some.out.find("divergences: "));
  EXPECT_EQ(summary.substr(0, summary.find("longest")),
            std::string("divergences: 1\nbasins: 6 (the 5 largest below; --basins lists all)\n") +
                kLargest);
  // With --basins the count line drops its hint about the option, and the sixth basin, outlet 100,
  // follows the same five.
  const std::string every = all.out.substr(all.out.find("basins: "));
  EXPECT_EQ(every.substr(0, every.find("longest")),
            std::string("basins: 6\n") + kLargest + "basin: outlet 100, 2 reaches, 0 divergences\n");
}

// Of 103 numbers out of range the first 100 are listed, then a count.
TEST(Check, NumbersOutOfRangeBeyondTheFirst100AreCounted) {
  ScratchDir dir;
  std::string table = "from,to,level,code\n";
  for (int k = 0; k < 103; ++k)
    table += std::to_string(k + 1) + "," + std::to_string(k + 2) + ",9" +
             std::to_string(1000000000 + k) + ",709\n";
  write_file(dir.path + "dflow.txt", crlf(table));
  const CliRun run = run_cli(dir, {"check", "--table", dir.path + "dflow.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\nwarning: line 101: field 3, 91000000099, is outside the 32-bit "
                         "signed range and loads as 805686883\n"
                         "warning: 3 more numbers outside the 32-bit signed range\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("line 102:"), std::string::npos);
  // The total includes the warnings that were not listed. They are warnings only, so the status
  // above is 0.
  EXPECT_NE(run.out.find("\nwarnings: 103\n"), std::string::npos);
}

TEST(Check, SummaryOfSmallShapes) {
  struct Row {
    const char *name;
    const char *data;
    // links, reaches, basins, outlet, size, headwater, stem, divergences
    TableSummary expected;
  };
  // Equal sizes go to the lowest id: in the first row outlets 2 and 3 both have 3 reaches and 2 is
  // expected; in the second the stems from 10 and 15 are both 3 long and 10 is expected. In the
  // cycle row N01 goes 8, 5, 6 and stops before 5 comes again, hence 3. In the 710 row N01 follows
  // the link, so the stem is 2, yet both reaches are outlets of basins of 1.
  const Row rows[] = {
      {"a split to two outlets counts its reaches in both", "4,1,0,709\n1,2,0,709\n1,3,1,709\n",
       {3, 4, 2, 2, 3, 4, 3, 1, {}}},
      {"reaches above a split and beside it", "10,11,0,709\n11,12,0,709\n11,13,1,709\n"
                                              "14,13,0,709\n15,14,0,709\n",
       {5, 6, 2, 13, 5, 10, 3, 1, {}}},
      {"a cycle above an outlet belongs to its basin; N01 stops on it",
       "5,6,0,709\n6,5,0,709\n6,7,1,709\n8,5,0,709\n", {4, 4, 1, 7, 4, 8, 3, 1, {}}},
      {"a link of another code leaves no basin", "1,2,0,710\n", {1, 2, 2, 1, 1, 1, 2, 0, {}}},
      {"a to of 0 is a terminal: the reach draining to it is an outlet",
       "1,0,0,709\n2,1,0,709\n", {2, 2, 1, 1, 2, 2, 2, 0, {}}},
      {"a from of 0 is a network start: the reach it enters is a headwater",
       "0,1,0,709\n1,2,0,709\n0,3,0,709\n3,2,1,709\n", {4, 3, 1, 2, 3, 1, 2, 0, {}}},
  };
  for (const Row &row : rows) {
    ScratchDir dir;
    write_file(dir.path + "dflow.txt", std::string("from,to,level,code\n") + row.data);
    CheckReport report;
    std::string error;
    // Not kCheckClean, because the row with a cycle is a faulty table and its summary must be
    // filled in all the same.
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
    EXPECT_EQ(s.divergences, e.divergences) << row.name;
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
  // dir.path itself serves as the folder case. In short.txt both "1,2" and ",,," count as skipped,
  // and the message says so, unlike for a table with nothing but a header.
  const Row rows[] = {
      {dir.path + "none.txt",
       "cannot open the flow table " + dir.path + "none.txt: No such file or directory"},
      {dir.path, "cannot open the flow table " + dir.path + ": Is a directory"},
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
    // The command must give the same message with its own prefix, and nothing on standard output.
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
  // The remainder closes the ring: the last link runs from 200999 back to 1000. Link k is on line
  // k + 2, so the last one is on line kRing + 1, which is checked below.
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
  // Every reach on the ring has a followed link leaving it, so none is an outlet.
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
    // The scan stops after the fourth number, so further fields or a CR before the line end do no
    // harm.
    if (std::sscanf(text.c_str() + pos, "%d,%d,%d,%d", &l.from, &l.to, &l.level, &l.code) == 4)
      links.push_back(l);
    // A last line without a newline ends the loop instead of restarting the search from the front.
    pos = end == std::string::npos ? text.size() : end + 1;
  }
  return links;
}

// The caller must have put the table in net/dflow.txt under dir first. The results are read
// straight after the call, since the next call uses the same folder. A call that fails is
// recorded, but the count goes on.
size_t reaches_of_call(const ScratchDir &dir, const char *checks, ReachId start) {
  EXPECT_EQ(drainnavigation(request_for(dir, checks, std::to_string(start)).c_str()), 0);
  return result_reaches(read_file(dir.path + "net/results.txt")).size();
}

// The summary against the library's own walks: the N03 call from each
// outlet gives its basin, the N01 call from each headwater its main stem.
void expect_summary_from_walks(const std::string &table_path) {
  // Names the table in each failure below, as both networks go through the same lines.
  SCOPED_TRACE(table_path);
  const std::vector<Link> links = links_of_file(table_path);
  ScratchDir dir;
  write_file(dir.path + "net/dflow.txt", read_file(table_path));
  std::set<ReachId> reaches, leaving, entered;
  for (const Link &l : links) {
    if (l.from != 0) reaches.insert(l.from);
    if (l.to != 0) reaches.insert(l.to);
    // Only these two codes take a reach off the list of outlets. A reach left solely by another
    // code still ends a basin, as the N03 walk does not cross that link.
    if (l.code == 709 || l.code == 714) leaving.insert(l.from);
    entered.insert(l.to);
  }
  TableSummary expected;
  expected.links = static_cast<int64_t>(links.size());
  expected.reaches = static_cast<int64_t>(reaches.size());
  // The set runs in ascending order and the comparisons below are strict, so on a tie the lowest
  // id stays, the same choice the report makes.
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
  // A failure here leaves this helper only, not the test that called it, so the next network is
  // still checked.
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

// The paths are joined to the macros at compile time, so both macros must be string literals.
TEST(Check, SummaryAgreesWithTheWalksOnRealNetworks) {
  expect_summary_from_walks(MARVOT_EXAMPLES "/walker/dflow.txt");
  expect_summary_from_walks(MARVOT_TEST_DATA "/new_hope/dflow.txt");
}

// 62 reaches on 61 links with one outlet and no divergence form a tree. No link names reach 0, so
// the report ends at the warnings, without the information line.
TEST(Check, TheBundledNetworkIsClean) {
  ScratchDir dir;
  const CliRun run = run_cli(dir, {"check", "--table", MARVOT_EXAMPLES "/walker/dflow.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "links: 61\n"
            "reaches: 62\n"
            "divergences: 0\n"
            "basins: 1\n"
            "basin: outlet 5329303, 62 reaches, 0 divergences\n"
            "longest main stem (the longest N01 walk from any headwater): from headwater "
            "5329871, 22 reaches\n"
            "faults: 0\n"
            "warnings: 0\n");
}

TEST(CheckUsage, BadArgumentsGiveAClearMessageAndStatus64) {
  ScratchDir dir;
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  // "--table" as the last word has no value at all, while "--table=" has an empty one, and the
  // messages differ. In the last two rows the arguments are refused before any complaint that "a"
  // cannot be opened.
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
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // help begins with the usage line.
  EXPECT_EQ(help.out.rfind("usage: marvot-navigate check --table PATH", 0), 0u);
  // The help says which loops N01 reports that the check does not list.
  EXPECT_NE(help.out.find("N01 also follows a link of another code"), std::string::npos);
}

}  // namespace
