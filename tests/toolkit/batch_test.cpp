// marvot-navigate batch: its starts and check codes, its output against
// separate calls of drainnavigation, its summary and its usage errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "test_support.h"
#include "marvot_navigate.h"
#include "toolkit.h"

namespace {

// Indexed by the numeric value of StartLine, so the order has to follow that enum. The tests
// compare elements of this one array: EXPECT_EQ on two char pointers compares addresses, which is
// enough here, and a failure prints the words instead of bare numbers.
const char *const kLineKinds[] = {"reach", "blank", "not a number", "out of range"};

TEST(BatchStarts, StartLinesAsTheBatchReadsThem) {
  struct Row {
    const char *text;
    StartLine kind;
    ReachId value;
  };
  // Accepted forms stand beside near misses: spaces and tabs are taken on both sides and a CR at
  // the end, but "5\r6", "1 2" and "- 5" are refused. Leading zeros do not count towards the
  // range, while 2147483648, one above the largest 32-bit id, is out of range.
  const Row rows[] = {
      {"12", StartLine::kReach, 12},
      {"  -7  ", StartLine::kReach, -7},
      {"+5\r", StartLine::kReach, 5},
      {"\t42\t\r", StartLine::kReach, 42},
      {"007", StartLine::kReach, 7},
      {"0", StartLine::kReach, 0},
      {"-0", StartLine::kReach, 0},
      {"2147483647", StartLine::kReach, 2147483647},
      {"-2147483648", StartLine::kReach, INT32_MIN},
      {"000000000000000000002147483647", StartLine::kReach, 2147483647},
      {"", StartLine::kBlank, 0},
      {"   \t ", StartLine::kBlank, 0},
      {"\r", StartLine::kBlank, 0},
      {"2147483648", StartLine::kOutOfRange, 0},
      {"-2147483649", StartLine::kOutOfRange, 0},
      {"4294967297", StartLine::kOutOfRange, 0},
      {"99999999999999999999", StartLine::kOutOfRange, 0},
      {"12a", StartLine::kNotNumber, 0},
      {"1 2", StartLine::kNotNumber, 0},
      {"- 5", StartLine::kNotNumber, 0},
      {"+", StartLine::kNotNumber, 0},
      {"--5", StartLine::kNotNumber, 0},
      {"0x10", StartLine::kNotNumber, 0},
      {"1,2", StartLine::kNotNumber, 0},
      {"5\r6", StartLine::kNotNumber, 0},
      {"\v5", StartLine::kNotNumber, 0},
  };
  for (const Row &row : rows) {
    // Reset for each row, so a value left by the row before cannot pass for this one's.
    ReachId value = 0;
    const StartLine kind = parse_start(row.text, value);
    EXPECT_EQ(kLineKinds[static_cast<int>(kind)], kLineKinds[static_cast<int>(row.kind)])
        << quoted(row.text);
    if (row.kind == StartLine::kReach) {
      EXPECT_EQ(value, row.value) << quoted(row.text);
    }
  }
}

TEST(BatchStarts, CheckCodeLists) {
  struct Row {
    const char *list;
    bool ok;
    const char *flags;  // the walks set, as N01..N04 digits
    const char *bad;
  };
  // Codes may come out of order, repeat, and follow each other with or without a comma. On refusal
  // the text handed back starts where reading failed: "N01N0" gives "N0", since the good N01 is
  // behind it, and "N01,,N02" gives ",N02".
  const Row rows[] = {
      {"N01,N03", true, "13", ""},
      {"N04", true, "4", ""},
      {"N04,N02,N01,N03", true, "1234", ""},
      {"N01,N01", true, "1", ""},
      {"N05", false, "", "N05"},
      {"N01N03", true, "13", ""},
      {"N04N03,N02N01", true, "1234", ""},
      {"N01,,N02", false, "", ",N02"},
      {"N01N0", false, "", "N0"},
      {"N01,", false, "", ""},
      {"", false, "", ""},
      {"n01", false, "", "n01"},
      {"N01, N02", false, "", " N02"},
  };
  for (const Row &row : rows) {
    WalkSet walks = 0;
    // Seeded with text that no row expects, so a refusal that leaves it unwritten fails the
    // comparison below.
    std::string bad = "unset";
    const bool ok = parse_check_codes(row.list, walks, bad);
    EXPECT_EQ(ok, row.ok) << row.list;
    if (ok) {
      // Spells the bits out in ascending order, whatever order the list had: bit 0 is N01 and bit
      // 3 is N04, so "N01,N03" sets 1 + 4 = 5 and reads "13".
      std::string set;
      if ((walks & 1) != 0) set += '1';
      if ((walks & 2) != 0) set += '2';
      if ((walks & 4) != 0) set += '3';
      if ((walks & 8) != 0) set += '4';
      EXPECT_EQ(set, row.flags) << row.list;
    } else {
      EXPECT_EQ(bad, row.bad) << row.list;
    }
  }
}

// A network with something for every walk to trip over: tributaries, a
// divergence that rejoins, a 714 link, a link of another code that only N01
// follows, links naming reach 0, negative ids, a duplicated link, a
// self-loop, and a cycle of main-path links with a tributary and a
// divergence (N01 and N02 report it, N03 runs out of budget on it).
const std::vector<Link> kMixed = {
    {11, 12, 0, 709}, {30, 31, 0, 709}, {12, 13, 0, 709}, {15, 13, 1, 709},
    {13, 14, 0, 709}, {16, 15, 0, 709}, {17, 12, 2, 709}, {12, 18, 1, 709},
    {31, 32, 0, 709}, {18, 14, 0, 709}, {14, 19, 0, 714}, {19, 25, 0, 710},
    {25, 0, 0, 709},  {0, 26, 0, 709},  {26, 14, 1, 709}, {-5, 11, 0, 709},
    {-6, -5, 0, 709}, {32, 30, 0, 709}, {33, 31, 1, 709}, {32, 34, 1, 709},
    {16, 15, 1, 709}, {40, 40, 0, 709}, {40, 13, 1, 709}, {34, 35, 0, 712},
};

// Every reach of the table, then reach 0, a reach the table lacks, the
// lowest id, a start listed twice in a row and one listed again later.
std::vector<ReachId> starts_for(const std::vector<Link> &links) {
  std::set<ReachId> ids;
  for (const Link &l : links) {
    ids.insert(l.from);
    ids.insert(l.to);
  }
  std::vector<ReachId> starts(ids.begin(), ids.end());
  for (ReachId extra : {0, 99, INT32_MIN}) starts.push_back(extra);
  // Doubles the fourth start in place, then lists the sixth once more at the end. With kMixed the
  // sorted ids begin -6, -5, 0, 11, 12, so 11 lands at indexes 3 and 4, and 12, now at index 5, is
  // repeated last. The links must name at least two different ids: with the three extras and the
  // doubled start, that makes index 5 exist.
  starts.insert(starts.begin() + 3, starts[3]);
  starts.push_back(starts[5]);
  return starts;
}

const char *const kAllCodes[] = {"N01", "N02", "N03", "N04"};

// The check code sets 1 to 15, in the batch's form and a request's.
std::vector<std::pair<std::string, std::string>> every_code_set() {
  std::vector<std::pair<std::string, std::string>> sets;
  // Bit n of the mask stands for the code at index n, so mask 5 gives "N01,N03" for --checks and
  // "N01N03" for the request. Starting at 1 leaves out the set without codes.
  for (int mask = 1; mask < 16; ++mask) {
    std::string list, field;
    for (int code = 0; code < 4; ++code) {
      if ((mask & (1 << code)) == 0) continue;
      list += (list.empty() ? "" : ",") + std::string(kAllCodes[code]);
      field += kAllCodes[code];
    }
    sets.emplace_back(list, field);
  }
  return sets;
}

// What separate calls give: for each start, a call of drainnavigation on
// dir/net/dflow.txt, and its results.txt after the header, line by line.
struct SeparateCalls {
  std::string csv;             // as the batch should write it
  std::vector<int> reaches;    // results lines per start
  std::vector<int> errors;     // "NAVIGATION ERROR" lines per start
};

// Replays the starts one call at a time and rebuilds, from the files on disk, the rows the batch
// should print. The checks use EXPECT because gtest's ASSERT macros return without a value and
// cannot stand in a function that returns one.
SeparateCalls run_separately(const ScratchDir &dir, const std::string &request_checks,
                             const std::vector<ReachId> &starts) {
  SeparateCalls calls;
  // The CSV ends its lines in a plain LF, unlike the results file, whose CR LF is stripped below.
  calls.csv = "start_id,com_id\n";
  for (ReachId start : starts) {
    const std::string request = request_for(dir, request_checks, std::to_string(start));
    EXPECT_EQ(drainnavigation(request.c_str()), 0) << request;
    // Each call for this folder writes the same two files, so both are read before the next
    // start's call.
    const std::string results = read_file(dir.path + "net/results.txt");
    const std::string messages = read_file(dir.path + "t.out");
    const std::string header = "\"com_id\"\r\n";
    EXPECT_EQ(results.compare(0, header.size(), header), 0) << request;
    int lines = 0;
    for (size_t pos = header.size(); pos < results.size();) {
      const size_t end = results.find("\r\n", pos);
      EXPECT_NE(end, std::string::npos) << request;
      // A last line without CR LF has been reported above; leaving the loop is needed too, as npos
      // + 2 wraps round to 1 and would send it back into the header.
      if (end == std::string::npos) break;
      calls.csv += std::to_string(start) + "," + results.substr(pos, end - pos) + "\n";
      ++lines;
      pos = end + 2;
    }
    int errors = 0;
    // The step past each match keeps find from returning the same one for ever. The error line
    // does not name its walk, so just the number of lines can be held against the summary.
    for (size_t pos = 0; (pos = messages.find("NAVIGATION ERROR\r\n", pos)) != std::string::npos;
         ++pos)
      ++errors;
    calls.reaches.push_back(lines);
    calls.errors.push_back(errors);
  }
  return calls;
}

std::string starts_file_text(const std::vector<ReachId> &starts) {
  std::string text;
  for (ReachId s : starts) text += std::to_string(s) + "\n";
  return text;
}

// The summary lines of the batch's standard error, one per start.
std::vector<std::string> summary_lines(const std::string &err) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  std::string line;
  // rfind at position 0 tests for the prefix alone, without searching further. Notes on skipped
  // table lines and the closing "batch:" total do not begin with "start " and drop out.
  while (std::getline(in, line))
    if (line.rfind("start ", 0) == 0) lines.push_back(line);
  return lines;
}

// How many of the four codes a summary line mentions: "start 31: 6 reaches, NAVIGATION ERROR from
// N01, N02, N03" gives 3, and a line without an error gives 0.
int walks_named(const std::string &line) {
  int named = 0;
  for (const char *code : kAllCodes) named += line.find(code) != std::string::npos ? 1 : 0;
  return named;
}

// The batch through the program as built, against separate calls of the
// library, on every check code set: rows byte for byte, and the summary's
// counts and NAVIGATION ERROR walks against the calls' files.
void expect_batch_matches_calls(const std::vector<Link> &links, const std::vector<ReachId> &starts,
                                const std::vector<std::pair<std::string, std::string>> &sets) {
  ScratchDir dir;
  write_file(dir.path + "net/dflow.txt", flow_file(links));
  write_file(dir.path + "starts.txt", starts_file_text(starts));
  for (const auto &[list, field] : sets) {
    SCOPED_TRACE("checks " + list);
    const SeparateCalls expected = run_separately(dir, field, starts);
    const CliRun run = run_cli(dir, {"batch", "--table", dir.path + "net/dflow.txt", "--checks",
                                     list, "--starts", dir.path + "starts.txt", "--out",
                                     dir.path + "batch.csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.path + "batch.csv"), expected.csv);
    const std::vector<std::string> lines = summary_lines(run.err);
    // The loop below indexes lines by start, so the counts have to agree before it runs.
    ASSERT_EQ(lines.size(), starts.size()) << run.err;
    for (size_t k = 0; k < starts.size(); ++k) {
      const std::string head = "start " + std::to_string(starts[k]) + ": " +
                               std::to_string(expected.reaches[k]) +
                               (expected.reaches[k] == 1 ? " reach" : " reaches");
      // Up to the first comma the line holds the count alone; the list of walks follows it.
      // Without a comma find gives npos and substr keeps the whole line.
      EXPECT_EQ(lines[k].substr(0, lines[k].find(',')), head);
      // A failing walk adds one NAVIGATION ERROR line to the message file, so the number of codes
      // named has to equal the number of lines.
      EXPECT_EQ(walks_named(lines[k]), expected.errors[k]) << lines[k];
    }
  }
}

TEST(BatchOutput, MatchesSeparateCallsOnEveryCheckCodeSet) {
  const std::vector<ReachId> starts = starts_for(kMixed);
  // The table of cases holds what it is meant to: a cycle, reach 0, a
  // start listed twice.
  ASSERT_NE(std::find(starts.begin(), starts.end(), 30), starts.end());
  ASSERT_NE(std::find(starts.begin(), starts.end(), 0), starts.end());
  ASSERT_EQ(starts[3], starts[4]);
  // kMixed has 21 ids, which become 26 starts; over the 15 sets that makes 390 separate calls
  // against 15 batch runs.
  expect_batch_matches_calls(kMixed, starts, every_code_set());
}

std::vector<Link> links_of_file(const std::string &path) {
  std::vector<Link> links;
  std::istringstream in(read_file(path));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    Link l{};
    // Lines that do not begin with four numbers are passed over; a CR left by getline comes after
    // the fourth number and does not disturb the scan.
    if (std::sscanf(line.c_str(), "%d,%d,%d,%d", &l.from, &l.to, &l.level, &l.code) == 4)
      links.push_back(l);
  }
  return links;
}

TEST(BatchOutput, MatchesSeparateCallsOnRealNetworks) {
  // The bundled dendritic basin on every code set; the braided one, with
  // its 85 divergences, on the sets where the walks meet.
  const std::vector<Link> walker = links_of_file(MARVOT_EXAMPLES "/walker/dflow.txt");
  // read_file gives an empty text for a file it cannot open, so this count also catches a missing
  // file, which would leave starts_for indexing past its three extras.
  ASSERT_EQ(walker.size(), 61u);
  expect_batch_matches_calls(walker, starts_for(walker), every_code_set());
  const std::vector<Link> new_hope = links_of_file(MARVOT_TEST_DATA "/new_hope/dflow.txt");
  ASSERT_EQ(new_hope.size(), 831u);
  expect_batch_matches_calls(new_hope, starts_for(new_hope),
                             {{"N01,N04", "N01N04"}, {"N02,N03,N04", "N02N03N04"}});
}

TEST(BatchOutput, SummaryNamesTheWalksThatWroteNavigationError) {
  // 50 and 51 lead to each other, but 51 to 50 has code 712: N01, which
  // falls back on it, loops; N02 sees 50 alone above 51; N03 and N04 do
  // not follow it. On the main-path cycle 30, 31, 32 both mainstem walks
  // meet their own track and N03 spends its budget; N04 never does.
  ScratchDir dir;
  write_file(dir.path + "dflow.txt", flow_file({{30, 31, 0, 709},
                                                {31, 32, 0, 709},
                                                {32, 30, 0, 709},
                                                {50, 51, 0, 709},
                                                {51, 50, 0, 712}}));
  const CliRun run = run_cli(dir, {"batch", "--table", dir.path + "dflow.txt", "--checks",
                                   "N01,N02,N03,N04", "--reach", "31", "--reach", "50", "--reach",
                                   "51", "--out", dir.path + "out.csv"});
  ASSERT_EQ(run.status, 0);
  // N03's budget is 30 times the 5 records, 150 links, as ref::navigate has it, and going round
  // the three-link cycle uses it up. The last line adds up the others: 6 + 4 + 4 rows make 14.
  EXPECT_EQ(run.err,
            "start 31: 6 reaches, NAVIGATION ERROR from N01, N02, N03\n"
            "start 50: 4 reaches, NAVIGATION ERROR from N01\n"
            "start 51: 4 reaches, NAVIGATION ERROR from N01\n"
            "batch: 3 starts, 14 rows, 3 with NAVIGATION ERROR\n");
  // A start can list a reach twice because N03 empties the visited list that the walks share. From
  // 31, N01 writes 31, 32, 30, N02 meets just those, N03 writes 31, 30, 32 afresh and N04 finds
  // nothing new. From 50, N03 writes 50 alone and N04 adds 51.
  EXPECT_EQ(read_file(dir.path + "out.csv"),
            "start_id,com_id\n"
            "31,31\n31,32\n31,30\n31,31\n31,30\n31,32\n"
            "50,50\n50,51\n50,50\n50,51\n"
            "51,51\n51,50\n51,51\n51,50\n");
}

TEST(BatchInput, StartsFromFilesAndOptionsInTheOrderGiven) {
  ScratchDir dir;
  write_file(dir.path + "dflow.txt", flow_file({{11, 12, 0, 709}, {12, 13, 0, 709}}));
  // CR LF lines, blanks around the ids, blank lines, a sign.
  write_file(dir.path + "a.txt", "12\r\n\r\n  13\t\r\n   \r\n+11\r\n");
  write_file(dir.path + "b.txt", "-0\n13");
  // Both option forms are mixed, --name value and --name=value. The starts run in command line
  // order: 11, then 12, 13, 11 from a.txt, then 12, then 0 and 13 from b.txt.
  const CliRun run = run_cli(dir, {"batch", "--checks=N01", "--reach", "11", "--starts",
                                   dir.path + "a.txt", "--table=" + dir.path + "dflow.txt",
                                   "--reach=12", "--starts", dir.path + "b.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "start_id,com_id\n"
            "11,11\n11,12\n11,13\n"
            "12,12\n12,13\n"
            "13,13\n"
            "11,11\n11,12\n11,13\n"
            "12,12\n12,13\n"
            "13,13\n");
  // Reach 0 is never written as a result, so this start has a summary line and no rows, yet still
  // counts among the 7. The rows are 3 + 2 + 1 + 3 + 2 + 0 + 1 = 12.
  EXPECT_NE(run.err.find("start 0: 0 reaches\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("batch: 7 starts, 12 rows, 0 with NAVIGATION ERROR\n"),
            std::string::npos)
      << run.err;
}

TEST(BatchInput, SkippedTableLinesAreReportedWithTheirLineNumbers) {
  ScratchDir dir;
  write_file(dir.path + "dflow.txt",
             "from,to,level,code\r\n11,12,0,709\r\n11,12\r\n\r\n,,,\r\n12,13,0,709\r\n");
  const CliRun run = run_cli(
      dir, {"batch", "--table", dir.path + "dflow.txt", "--checks", "N01", "--reach", "11"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "start_id,com_id\n11,11\n11,12\n11,13\n");
  const std::string table = dir.path + "dflow.txt";
  EXPECT_EQ(run.err.substr(0, run.err.find("start ")),
            "marvot-navigate batch: " + table + " line 3 skipped: fewer than four fields\n" +
                "marvot-navigate batch: " + table + " line 5 skipped: fewer than four fields\n");
}

TEST(BatchInput, ATableWithoutRecordsEndsTheBatchWithStatus2) {
  ScratchDir dir;
  // The sole line after the header has two fields, so it is skipped and nothing is loaded.
  // Standard error has to tell both the skip and the reason for the status.
  write_file(dir.path + "dflow.txt", "from,to,level,code\r\n1,2\r\n");
  const CliRun run = run_cli(
      dir, {"batch", "--table", dir.path + "dflow.txt", "--checks", "N03", "--reach", "1"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("line 2 skipped"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" holds no record\n"), std::string::npos) << run.err;
}

TEST(BatchUsage, BadArgumentsGiveAClearMessageAndStatus64) {
  ScratchDir dir;
  const std::string table = dir.path + "dflow.txt";
  write_file(table, flow_file({{11, 12, 0, 709}}));
  // The faulty line is the fourth, counting the blank one, and follows two good starts, so the
  // number in the message has to be the line's, not the start's.
  write_file(dir.path + "bad.txt", "5\n\n  7 \n12 abc\n8\n");
  write_file(dir.path + "huge.txt", "4294967296\n");
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  // Some rows are wrong in more than one way and fix which message wins: "--tabel" is named
  // although --checks is lacking too, and a second --table is reported before the absent --checks.
  const Row rows[] = {
      {{"batch"}, "--table is required"},
      {{"batch", "--table", table}, "--checks is required"},
      {{"batch", "--table", table, "--checks", "N01"}, "give --starts PATH or --reach ID"},
      {{"batch", "--tabel", table}, "unknown option --tabel"},
      {{"batch", "--checks", "N01", "--table"}, "--table needs a value"},
      {{"batch", "--table", table, "--table", table}, "--table given twice"},
      {{"batch", "--table", table, "--checks", "N01,N07", "--reach", "1"},
       "--checks: \"N07\" is not a run of the codes N01, N02, N03, N04"},
      {{"batch", "--table", table, "--checks", "n01", "--reach", "1"},
       "--checks: \"n01\" is not a run of the codes N01, N02, N03, N04"},
      {{"batch", "--table", table, "--checks", "N01,", "--reach", "1"},
       "--checks: \"\" is not a run of the codes N01, N02, N03, N04"},
      {{"batch", "--table", table, "--checks", "N1", "--reach", "1"},
       "--checks: \"N1\" is not a run of the codes N01, N02, N03, N04"},
      {{"batch", "--table", table, "--checks", "N01 N02", "--reach", "1"},
       "--checks: \" N02\" is not a run of the codes N01, N02, N03, N04"},
      {{"batch", "--table", table, "--checks", "N01", "--starts", dir.path + "bad.txt"},
       dir.path + "bad.txt line 4: expected a reach id, found \"12 abc\""},
      {{"batch", "--table", table, "--checks", "N01", "--starts", dir.path + "huge.txt"},
       dir.path + "huge.txt line 1: \"4294967296\" is outside the 32-bit range of reach ids"},
      {{"batch", "--table", table, "--checks", "N01", "--reach", "x1"},
       "--reach expects a reach id, found \"x1\""},
      {{"batch", "--table", table, "--checks", "N01", "--reach", "1", "extra"},
       "unexpected argument \"extra\""},
  };
  for (const Row &row : rows) {
    const CliRun run = run_cli(dir, row.args);
    EXPECT_EQ(run.status, kUsageError) << row.message;
    EXPECT_EQ(run.err, "marvot-navigate batch: " + row.message +
                           "\nTry 'marvot-navigate batch --help'.\n");
    EXPECT_EQ(run.out, "") << row.message;
  }
}

// Files that cannot be opened are trouble, not a usage error, as in check,
// told with their role and the system's reason.
TEST(BatchUsage, FilesThatCannotBeOpenedGiveStatus2) {
  ScratchDir dir;
  const std::string table = dir.path + "dflow.txt";
  write_file(table, flow_file({{11, 12, 0, 709}}));
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  // A folder in place of a file is tried for each of the three roles. dir.path ends in '/', so the
  // message shows it with the slash, and the reasons are the system's wording for ENOENT and
  // EISDIR.
  const Row rows[] = {
      {{"batch", "--table", dir.path + "none.txt", "--checks", "N01", "--reach", "1"},
       "cannot open the flow table " + dir.path + "none.txt: No such file or directory"},
      {{"batch", "--table", dir.path, "--checks", "N01", "--reach", "1"},
       "cannot open the flow table " + dir.path + ": Is a directory"},
      {{"batch", "--table", table, "--checks", "N01", "--starts", dir.path + "none.txt"},
       "cannot open the starts file " + dir.path + "none.txt: No such file or directory"},
      {{"batch", "--table", table, "--checks", "N01", "--starts", dir.path},
       "cannot open the starts file " + dir.path + ": Is a directory"},
      {{"batch", "--table", table, "--checks", "N01", "--reach", "1", "--out",
        dir.path + "no/such/dir/out.csv"},
       "cannot create the output file " + dir.path + "no/such/dir/out.csv: No such file or directory"},
      {{"batch", "--table", table, "--checks", "N01", "--reach", "1", "--out", dir.path},
       "cannot create the output file " + dir.path + ": Is a directory"},
  };
  for (const Row &row : rows) {
    const CliRun run = run_cli(dir, row.args);
    EXPECT_EQ(run.status, 2) << row.message;
    // No "Try ..." hint follows, unlike the usage errors above.
    EXPECT_EQ(run.err, "marvot-navigate batch: " + row.message + "\n");
    EXPECT_EQ(run.out, "") << row.message;
  }
}

// The checks field's own spelling, as the program takes it.
TEST(BatchInput, ChecksWithoutCommasRunAsWithThem) {
  ScratchDir dir;
  write_file(dir.path + "dflow.txt", flow_file({{11, 12, 0, 709}, {12, 13, 0, 709}}));
  const CliRun run = run_cli(dir, {"batch", "--table", dir.path + "dflow.txt", "--checks",
                                   "N01N02", "--reach", "12"});
  ASSERT_EQ(run.status, 0) << run.err;
  // N01 writes 12 and 13; N02 starts on 12 again, which the shared visited list already holds, and
  // adds just 11.
  EXPECT_EQ(run.out, "start_id,com_id\n12,12\n12,13\n12,11\n");
}

TEST(BatchUsage, HelpAndTheOneArgumentForm) {
  ScratchDir dir;
  const CliRun help = run_cli(dir, {"batch", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: marvot-navigate batch --table PATH", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("Exit status"), std::string::npos);
  const CliRun top = run_cli(dir, {"--help"});
  EXPECT_EQ(top.status, 0);
  EXPECT_NE(top.out.find("marvot-navigate batch"), std::string::npos);
  EXPECT_NE(top.out.find("marvot-navigate check"), std::string::npos);
  // A lower-case word is no request: an unknown command. Anything else is
  // a request, and two fields give the call's 2.
  const CliRun word = run_cli(dir, {"batches"});
  EXPECT_EQ(word.status, 64);
  EXPECT_EQ(word.err,
            "marvot-navigate: unknown command \"batches\"\nThe commands are batch, check, distance, "
            "nearest, import, attributes, nesting and map, or a request in one argument.\nTry "
            "'marvot-navigate --help'.\n");
  EXPECT_EQ(run_cli(dir, {"N01`5"}).status, 2);
}

}  // namespace

namespace {

TEST(BatchIds, StartLinesOf64BitIds) {
  struct Row {
    const char *text;
    StartLine kind;
    int64_t value;
  };
  // The bounds are those of 64 bits: 9223372036854775807 is taken and one more is out of range.
  // -2147483649, out of range in the 32-bit rows above, is a valid id here.
  const Row rows[] = {
      {"55000100000001", StartLine::kReach, 55000100000001},
      {"9223372036854775807", StartLine::kReach, INT64_MAX},
      {"-9223372036854775808", StartLine::kReach, INT64_MIN},
      {" -2147483649 ", StartLine::kReach, -2147483649},
      {"9223372036854775808", StartLine::kOutOfRange, 0},
      {"-9223372036854775809", StartLine::kOutOfRange, 0},
      {"99999999999999999999", StartLine::kOutOfRange, 0},
      {"5x", StartLine::kNotNumber, 0},
  };
  for (const Row &row : rows) {
    int64_t value = 0;
    const StartLine kind = parse_start(row.text, value, 64);
    EXPECT_EQ(kLineKinds[static_cast<int>(kind)], kLineKinds[static_cast<int>(row.kind)])
        << quoted(row.text);
    if (row.kind == StartLine::kReach) {
      EXPECT_EQ(value, row.value) << quoted(row.text);
    }
  }
}

// 14-digit ids come back as written with --ids 64, wrapped as a request
// reads them without it.
TEST(BatchIds, FourteenDigitIdsWithIds64) {
  ScratchDir dir;
  write_file(dir.path + "wide.txt",
             "from_id,to_id,branch_level,flow_code\r\n"
             "55000100000001,55000100000002,0,709\r\n55000100000002,55000100000003,0,709\r\n");
  write_file(dir.path + "starts.txt", "55000100000002\n");
  const std::string table = dir.path + "wide.txt";
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err_has;
  };
  // Ids in the table wrap at 32 bits, but a start given by option is refused when it is too wide,
  // so --ids decides whether 55000100000001 is taken.
  const Row rows[] = {
      {{"--ids", "64", "--reach", "55000100000001", "--starts", dir.path + "starts.txt"},
       0,
       "start_id,com_id\n55000100000001,55000100000001\n55000100000001,55000100000002\n"
       "55000100000001,55000100000003\n55000100000002,55000100000002\n"
       "55000100000002,55000100000003\n",
       "start 55000100000001: 3 reaches"},
      // 55000100000001 is -1251192575 modulo 2^32, taken as signed.
      {{"--reach", "-1251192575"},
       0,
       "start_id,com_id\n-1251192575,-1251192575\n-1251192575,-1251192574\n"
       "-1251192575,-1251192573\n",
       ""},
      {{"--reach", "55000100000001"}, 64, "", "outside the 32-bit range"},
      {{"--ids", "64", "--reach", "9223372036854775808"}, 64, "", "outside the 64-bit range"},
      {{"--ids", "16", "--reach", "1"}, 64, "", "--ids is 32 or 64"},
      {{"--ids", "64", "--ids", "64", "--reach", "1"}, 64, "", "--ids given twice"},
  };
  for (const Row &row : rows) {
    std::vector<std::string> args = {"batch", "--table", table, "--checks", "N01"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const CliRun run = run_cli(dir, args);
    EXPECT_EQ(run.status, row.status) << row.args[1];
    EXPECT_EQ(run.out, row.out) << row.args[1];
    // An empty err_has is found in every text, so such a row asks nothing of standard error.
    EXPECT_NE(run.err.find(row.err_has), std::string::npos) << run.err;
  }
}

}  // namespace
