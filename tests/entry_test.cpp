// The request, the paths, the driver's files and its return values.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <filesystem>
#include <new>

#include "base/bits.h"
#include "entry/entry.h"
#include "marvot_navigate.h"
#include "test_support.h"

namespace {

const std::vector<Link> kChain = {{11, 12, 0, 709}, {12, 13, 0, 709}};

// Backquotes in a row count as one separator and those at either end are dropped, so no field can
// be empty. Text past the sixth field is ignored, spaces belong to their field, and fewer than six
// fields are refused: a to e with one doubled backquote are still five.
TEST(Request, SplitsIntoSixFields) {
  struct Row {
    const char *text;
    bool ok;
    std::vector<std::string> fields;
  };
  const std::vector<Row> rows = {
      {"a`b`c`d`e`f", true, {"a", "b", "c", "d", "e", "f"}},
      {"``a`b``c`d`e`f``", true, {"a", "b", "c", "d", "e", "f"}},
      {"a``b`c`d`e`f`g", true, {"a", "b", "c", "d", "e", "f"}},
      {"a`b`c`d`e`f`g`h", true, {"a", "b", "c", "d", "e", "f"}},
      {" a ` b`c`d`e`f ", true, {" a ", " b", "c", "d", "e", "f "}},
      {"a`b`c`d`e", false, {}},
      {"a`b`c`d``e", false, {}},
      {"``````", false, {}},
      {"", false, {}},
  };
  for (const Row &row : rows) {
    Request r;
    ASSERT_EQ(split_request(row.text, r), row.ok) << row.text;
    if (!row.ok) continue;
    std::vector<std::string> got = {std::string(r.checks),    std::string(r.reach),
                                    std::string(r.cu),        std::string(r.view_name),
                                    std::string(r.data_path), std::string(r.message_dir)};
    EXPECT_EQ(got, row.fields) << row.text;
  }
}

// The codes are found as substrings: N010 holds N01, and xN03yN03 sets its flag to 1, not to a
// count of 2. Order and separators do not matter, but lower case does not match.
TEST(Request, CheckCodesCountAnywhereInTheirOwnCase) {
  struct Row {
    const char *field;
    int n01, n02, n03, n04;
  };
  const Row rows[] = {
      {"N01N02", 1, 1, 0, 0}, {"N010", 1, 0, 0, 0},     {"n01 n02", 0, 0, 0, 0},
      {"N04 N01", 1, 0, 0, 1}, {"xN03yN03", 0, 0, 1, 0}, {"N0", 0, 0, 0, 0},
      {"N01N02N03N04", 1, 1, 1, 1},
  };
  for (const Row &row : rows) {
    CheckFlags f = parse_checks(row.field);
    EXPECT_EQ(f.flag[0], row.n01) << row.field;
    EXPECT_EQ(f.flag[1], row.n02) << row.field;
    EXPECT_EQ(f.flag[2], row.n03) << row.field;
    EXPECT_EQ(f.flag[3], row.n04) << row.field;
  }
}

// Leading white space and one sign are taken, then digits up to the first other byte; with no
// digit there the value is 0, as for +-5 and a quoted 12. The value keeps its low 32 bits:
// 4294967297 is 2^32 + 1 and gives 1, 12345678901 less 2 * 2^32 leaves 3755744309, and 2147483648
// turns into INT32_MIN.
TEST(Request, DecimalTextWrapsModulo2To32) {
  struct Row {
    std::string text;
    int32_t value;
  };
  const std::vector<Row> rows = {
      {"  +42abc", 42},
      {"-7", -7},
      {"abc", 0},
      {"", 0},
      {"\t\n\v\f\r 5", 5},
      {"+-5", 0},
      {"- 5", 0},
      {"\"12\"", 0},
      {"2147483647", 2147483647},
      {"2147483648", INT32_MIN},
      {"4294967297", 1},
      {"-2147483649", 2147483647},
      {"99999999999999999999", 1661992959},
      {"000000000000000000000000000042", 42},
      {"0000000000000000+5..............", 0},
      {"1234567890123456789,............", static_cast<int32_t>(2112454933u)},
      {"    12345678901,..................", static_cast<int32_t>(3755744309u)},
      {"-12345678901,..................", static_cast<int32_t>(0u - 3755744309u)},
  };
  for (const Row &row : rows)
    EXPECT_EQ(decimal_to_int(row.text.data(), row.text.data() + row.text.size()), row.value)
        << row.text;
}

// Long texts take the eight-digits-at-a-time path: every length of digit
// run, with every kind of byte behind it, gives what digit-by-digit
// conversion gives, and reads nothing past the end.
TEST(Request, DecimalTextOfEveryLengthMatchesDigitByDigit) {
  // A fixed start value gives the same digits on every run, so a failure can be repeated.
  uint32_t x = 7;
  auto next = [&x] { return x = x * 1664525u + 1013904223u; };
  const std::string tails[] = {",", "", " ", "x", "\x1A", std::string(1, '\0'), "+5", "9"};
  // Runs of 0 to 24 digits fall on and to both sides of 8 and 16, where a step of eight digits
  // ends.
  for (int digits = 0; digits <= 24; ++digits) {
    for (const std::string &tail : tails) {
      // With 0 commas the text ends right at the tail; more commas leave bytes that may be read
      // but must not count.
      for (int pad : {0, 1, 9, 20}) {
        std::string text;
        uint32_t expected = 0;
        for (int i = 0; i < digits; ++i) {
          char c = static_cast<char>('0' + next() % 10);
          text += c;
          // Unsigned arithmetic wraps, so expected stays the value modulo 2^32 even at 24 digits.
          expected = expected * 10u + static_cast<uint32_t>(c - '0');
        }
        if (tail == "9") {
          expected = expected * 10u + 9u;  // the tail is one more digit
        } else if (digits == 0 && tail == "+5") {
          expected = 5;  // a sign, then a digit
        }
        text += tail + std::string(static_cast<size_t>(pad), ',');
        std::vector<char> exact(text.begin(), text.end());  // no slack behind the end
        const char *p = exact.data();
        EXPECT_EQ(static_cast<uint32_t>(parse_decimal(p, exact.data() + exact.size())), expected)
            << text;
      }
    }
  }
}

// The parts are joined as they stand, with no separator put in: C:\run yields C:\run07.out beside
// the directory, so a host has to end the directory with its separator.
TEST(Request, PathsAreTheDirectoryFollowedByCuOrViewName) {
  struct Row {
    const char *cu, *view, *dir;
    const char *message, *prefix;
  };
  const Row rows[] = {
      {"07", "v1_", "C:\\run\\", "C:\\run\\07.out", "C:\\run\\v1_"},
      {"07", "v1_", "C:\\run", "C:\\run07.out", "C:\\runv1_"},
      // A CU or ".out" inside the directory changes nothing.
      {"07", "v1_", "C:\\07\\", "C:\\07\\07.out", "C:\\07\\v1_"},
      {"o", "v1_", "C:\\root\\", "C:\\root\\o.out", "C:\\root\\v1_"},
      {"07", "v1_", "C:\\a.out\\", "C:\\a.out\\07.out", "C:\\a.out\\v1_"},
  };
  for (const Row &row : rows) {
    Request r;
    r.cu = row.cu;
    r.view_name = row.view;
    r.message_dir = row.dir;
    EXPECT_EQ(message_path(r), row.message) << row.dir;
    EXPECT_EQ(data_prefix(r), row.prefix) << row.dir;
  }
}

// The message file of a run_call up to its table's path.
std::string echo_block(const std::string &checks, int32_t reach, const ScratchDir &dir) {
  // With t as the CU the message file is t.out, and net/ as the view name puts dflow.txt and
  // results.txt in net. The reach goes in as plain digits, so a field of +12x must give the same
  // head as 12.
  return message_head({checks, std::to_string(reach), "t", "net/", "data", dir.path}, reach) +
         load_head(dir.path + "net/dflow.txt");
}

TEST(Call, WithoutChecksWritesEveryLineButTheWalks) {
  ScratchDir dir;
  CallResult r = run_call(dir, kChain, "none", " +12x");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.messages,
            echo_block("none", 12, dir) + load_done(2) + kNavigationDone);
  EXPECT_EQ(r.results, "\"com_id\"\r\n");
}

// N01 runs first although the field names N02 first. It goes down from 12 to 13; N02 then goes up
// and logs only 11, since 12 is already visited. The walks spell ROID and Roid differently, and
// the expected text keeps both.
TEST(Call, WithChecksLogsEachWalksLines) {
  ScratchDir dir;
  CallResult r = run_call(dir, kChain, "N02 N01", "12");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.messages,
            echo_block("N02 N01", 12, dir) + load_done(2) +
                crlf("Output ROID: 12\nOutput ROID: 13\nOutput Roid: 11\n") + kNavigationDone);
  EXPECT_EQ(r.results, "\"com_id\"\r\n12\r\n13\r\n11\r\n");
}

TEST(Call, FieldFiveIsOnlyEchoedAndTheHostsRequestStaysUnchanged) {
  ScratchDir dir;
  write_file(dir.path + "net/dflow.txt", flow_file(kChain));
  const std::string request = "N01`11`t`net/`C:\\anything\\`" + dir.path;
  // A string with storage of its own, so a write through the pointer would show against request.
  std::string copy = request;
  EXPECT_EQ(drainnavigation(copy.c_str()), 0);
  EXPECT_EQ(copy, request);
  EXPECT_NE(read_file(dir.path + "t.out").find("Data Path: C:\\anything\\\r\n"), std::string::npos);
  EXPECT_EQ(read_file(dir.path + "net/results.txt"), "\"com_id\"\r\n11\r\n12\r\n13\r\n");
}

TEST(Call, ASecondCallWithTheSamePathsStartsBothFilesAfresh) {
  ScratchDir dir;
  std::vector<Link> longer = kChain;
  // Carries the chain on to reach 40, so the first call's files are longer than the second's and
  // leftover bytes would show.
  for (int32_t i = 13; i < 40; ++i) longer.push_back({i, i + 1, 0, 709});
  run_call(dir, longer, "N01N02", "11");
  CallResult second = run_call(dir, kChain, "N02", "11");
  EXPECT_EQ(second.results, "\"com_id\"\r\n11\r\n");
  EXPECT_EQ(second.messages,
            echo_block("N02", 11, dir) + load_done(2) + crlf("Output Roid: 11\n") + kNavigationDone);
}

TEST(Call, MissingFlowTableEndsTheProcessWithStatus1) {
  ScratchDir dir;
  const std::string request = request_for(dir, "N01", "11");
  // The directory must exist, or the results file could not be created and the call would return 4
  // before it looks for the table.
  std::filesystem::create_directories(dir.path + "net");
  EXPECT_EXIT(drainnavigation(request.c_str()), testing::ExitedWithCode(1), "");
  EXPECT_EQ(read_file(dir.path + "t.out"),
            echo_block("N01", 11, dir) + table_not_opened(dir.path + "net/dflow.txt"));
  EXPECT_EQ(read_file(dir.path + "net/results.txt"), "\"com_id\"\r\n");
}

TEST(Call, FlowTableWithoutRecordsEndsTheProcessWithStatus1) {
  struct Row {
    const char *name;
    std::string bytes;
    int64_t skipped;
  };
  const std::vector<Row> rows = {
      {"empty", "", 0},
      {"header alone", "from_id,to_id,branch_level,flow_code\r\n", 0},
      {"header without line feed", "from_id,to_id,branch_level,flow_code", 0},
      {"0x1A first", "\x1A" "h\r\n11,12,0,709\r\n", 0},
      {"short lines only", "h\r\n11,12,0\r\n\r\n,,,\r\n", 2},
  };
  for (const Row &row : rows) {
    ScratchDir dir;
    write_file(dir.path + "net/dflow.txt", row.bytes);
    const std::string request = request_for(dir, "N03", "11");
    EXPECT_EXIT(drainnavigation(request.c_str()), testing::ExitedWithCode(1), "") << row.name;
    EXPECT_EQ(read_file(dir.path + "t.out"),
              echo_block("N03", 11, dir) + (row.skipped != 0 ? skipped_line(row.skipped) : "") +
                  kNoRecordsLine)
        << row.name;
    EXPECT_EQ(read_file(dir.path + "net/results.txt"), "\"com_id\"\r\n") << row.name;
  }
}

TEST(Call, BadRequestsWriteNoFileAndReturn2) {
  ScratchDir dir;
  EXPECT_EQ(drainnavigation(nullptr), 2);
  const std::string five = "N01`11`t`net/`" + dir.path;
  // The doubled backquote counts as one separator, so this text has five fields just like the one
  // before.
  const std::string empty_sixth = "N01`11`t`net/``" + dir.path;
  EXPECT_EQ(drainnavigation(five.c_str()), 2);
  EXPECT_EQ(drainnavigation(empty_sixth.c_str()), 2);
  EXPECT_EQ(drainnavigation("``````"), 2);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

TEST(Call, MessageFileThatCannotBeCreatedReturns3) {
  ScratchDir dir;
  write_file(dir.path + "net/dflow.txt", flow_file(kChain));
  const std::string request = "N01`11`t`net/`data`" + dir.path + "missing/";
  EXPECT_EQ(drainnavigation(request.c_str()), 3);
  EXPECT_FALSE(file_exists(dir.path + "missing"));
  EXPECT_FALSE(file_exists(dir.path + "net/results.txt"));
}

TEST(Call, ResultsFileThatCannotBeCreatedReturns4) {
  ScratchDir dir;
  // No dflow.txt is written either; the return of 4 shows that the results file is opened before
  // the table, and after the message file, which already holds the head.
  const std::string request = "N01`11`t`nodir/`data`" + dir.path;
  EXPECT_EQ(drainnavigation(request.c_str()), 4);
  EXPECT_EQ(read_file(dir.path + "t.out"),
            message_head({"N01", "11", "t", "nodir/", "data", dir.path}, 11) +
                results_not_opened(dir.path + "nodir/results.txt"));
}

// Hosts call from threads of their own, some with little stack: a whole
// call on a table large enough for every stage's large-table path runs on
// a 32 KB stack.
TEST(Call, RunsOnASmallThreadStack) {
  ScratchDir dir;
  std::vector<Link> chain;
  // Ids are 7919 apart, up to 70001 * 7919 = 554337919, which fits an int32_t.
  for (int32_t i = 1; i <= 70000; ++i) chain.push_back({i * 7919, (i + 1) * 7919, 0, 709});
  write_file(dir.path + "net/dflow.txt", flow_file(chain));
  struct Job {
    std::string request;
    int32_t status = -1;
  } job{request_for(dir, "N01N02N03N04", std::to_string(7919 * 35000)), -1};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Asserted, because a refused size would leave the default stack and the test would prove
  // nothing.
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 32 * 1024), 0);
  pthread_t thread;
  auto body = [](void *p) -> void * {
    Job *j = static_cast<Job *>(p);
    j->status = drainnavigation(j->request.c_str());
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, &job), 0);
  // The thread uses job on this stack, so it must end before status is read.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(job.status, 0);
  // N01 down the 35,002 reaches from the start, N02 up the other 34,999,
  // N03 the 35,000 from the start up again, then N04 the 35,001 below it
  // again, since N03 emptied the visited list.
  EXPECT_EQ(result_reaches(read_file(dir.path + "net/results.txt")).size(),
            35002u + 34999u + 35000u + 35001u);
}

// True when part is the start of whole and stops at a line end, or is empty. A part cut off in the
// middle of a line fails even if every byte of it matches.
bool whole_lines_prefix(const std::string &part, const std::string &whole) {
  return whole.compare(0, part.size(), part) == 0 &&
         (part.empty() || part.back() == '\n');
}

// Every allocation of a call in turn fails: each call returns 5, writes
// "Out of memory" as the last line of its message file (or no file when
// the message file did not exist yet), and leaves nothing else behind.
TEST(Call, StorageFailureAnywhereReturns5) {
  ScratchDir dir;
  std::vector<Link> net;
  for (int32_t i = 1; i < 60; ++i) net.push_back({i, i + 1, i % 3 == 0 ? 1 : 0, 709});
  CallResult full = run_call(dir, net, "N01N02N03N04", "30");
  ASSERT_EQ(full.status, 0);
  const std::string request = request_for(dir, "N01N02N03N04", "30");
  int failures = 0;
  // Each round lets k allocations through before the failure; once k passes the last allocation of
  // the call it returns 0 and the loop ends.
  for (long k = 0;; ++k) {
    // Removed so that a file found after the call was made by that call.
    std::filesystem::remove(dir.path + "t.out");
    std::filesystem::remove(dir.path + "net/results.txt");
    allocations_until_failure = k;
    int32_t status = drainnavigation(request.c_str());
    // Switched off before the test's own strings and assertions allocate.
    allocations_until_failure = -1;
    if (status == 0) break;
    ASSERT_EQ(status, 5) << k;
    ++failures;
    if (!file_exists(dir.path + "t.out")) {
      EXPECT_FALSE(file_exists(dir.path + "net/results.txt")) << k;
      continue;
    }
    const std::string messages = read_file(dir.path + "t.out");
    const std::string end = "Out of memory\r\n";
    ASSERT_GE(messages.size(), end.size()) << k;
    EXPECT_EQ(messages.substr(messages.size() - end.size()), end) << k;
    // What precedes the last line must be whole lines of the undisturbed run, with no half line
    // left in front of it.
    EXPECT_TRUE(whole_lines_prefix(messages.substr(0, messages.size() - end.size()),
                                   full.messages)) << k;
    if (file_exists(dir.path + "net/results.txt")) {
      EXPECT_TRUE(whole_lines_prefix(read_file(dir.path + "net/results.txt"), full.results)) << k;
    }
  }
  // Without this the test would pass with nothing tried if no allocation ever failed and round 0
  // returned 0.
  EXPECT_GT(failures, 10);
}

}  // namespace
