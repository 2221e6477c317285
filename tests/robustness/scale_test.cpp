// Networks at scale: a chain and a cycle of a million reaches, and a table
// of 3 million links in which every reach braids. Each call runs on a thread
// with a small stack, so a walk that recursed per reach would overflow it;
// each result is compared whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

constexpr size_t kSmallStack = 256 * 1024;
const std::string kError = "NAVIGATION ERROR\r\n";

std::vector<int32_t> ascending(int32_t first, int32_t last) {
  std::vector<int32_t> reaches;
  reaches.reserve(static_cast<size_t>(last - first + 1));
  for (int32_t r = first; r <= last; ++r) reaches.push_back(r);
  return reaches;
}

std::vector<int32_t> descending(int32_t first, int32_t last) {
  std::vector<int32_t> reaches;
  reaches.reserve(static_cast<size_t>(first - last + 1));
  for (int32_t r = first; r >= last; --r) reaches.push_back(r);
  return reaches;
}

std::vector<int32_t> operator+(std::vector<int32_t> a, const std::vector<int32_t> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One table per suite, written once to a scratch folder at net/dflow.txt.
class Network : public testing::Test {
 protected:
  static void lay(const std::string &table, int64_t records) {
    scratch_ = new ScratchDir;
    write_file(scratch_->path + "net/dflow.txt", table);
    records_ = records;
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }

  // Calls with `checks` from `start` and compares both files whole.
  void expect_call(const std::string &checks, int32_t start, const std::string &walk_lines,
                   const std::vector<int32_t> &results) {
    const Fields f{checks, std::to_string(start), "t", "net/", "data", scratch_->path};
    ASSERT_EQ(call_on_small_stack(f.request(), kSmallStack), 0);
    const std::string messages = read_file(f.dir + "t.out");
    const std::string expected = message_head(f, start) + load_head(f.dir + "net/dflow.txt") +
                                 load_done(records_) + walk_lines + kNavigationDone;
    // Whole files, reported by where they part rather than printed.
    EXPECT_TRUE(messages == expected) << "message file differs at byte " << first_difference(messages, expected);
    const std::string got = read_file(f.dir + "net/results.txt");
    const std::string want = results_text(results);
    EXPECT_TRUE(got == want) << "results file differs at byte " << first_difference(got, want);
  }

  static size_t first_difference(const std::string &a, const std::string &b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    return at;
  }

  static ScratchDir *scratch_;
  static int64_t records_;
};

ScratchDir *Network::scratch_ = nullptr;
int64_t Network::records_ = 0;

// 1 to 2 to ... to 1,000,000.
constexpr int32_t kChainReaches = 1000000;

class MillionChain : public Network {
 protected:
  static void SetUpTestSuite() {
    std::string table = kFlowHeader;
    for (int32_t r = 1; r < kChainReaches; ++r) table += link_line(r, r + 1, 0, 709);
    lay(table, kChainReaches - 1);
  }
};

TEST_F(MillionChain, DownstreamWalksAreWhole) {
  // N04 after N01 still walks the whole chain, outputting nothing again.
  expect_call("N01N04", 1, output_lines(ascending(1, kChainReaches), true), ascending(1, kChainReaches));
}

TEST_F(MillionChain, UpstreamWalksAreWhole) {
  const std::vector<int32_t> up = descending(kChainReaches, 1);
  expect_call("N02N03", kChainReaches, output_lines(up, false), up + up);
}

TEST_F(MillionChain, DivergenceWalkAloneIsWhole) {
  expect_call("N04", 1, output_lines(ascending(1, kChainReaches), false), ascending(1, kChainReaches));
}

// 1 to 2 to ... to 1,000,000 and back to 1: a million main-kind links.
constexpr int32_t kCycleReaches = 1000000;

class MillionCycle : public Network {
 protected:
  static void SetUpTestSuite() {
    std::string table = kFlowHeader;
    for (int32_t r = 1; r < kCycleReaches; ++r) table += link_line(r, r + 1, 0, 709);
    table += link_line(kCycleReaches, 1, 0, 709);
    lay(table, kCycleReaches);
  }
};

TEST_F(MillionCycle, EveryWalkEndsAndOnlyN04WritesNoError) {
  // N01 outputs the whole cycle and stops where it meets its own track; N02
  // goes round once outputting nothing new and stops likewise; N03 outputs
  // every reach again and goes round until its budget of 30 x records is
  // spent; N04 walks the cycle once and writes no error.
  const std::vector<int32_t> down = ascending(1, kCycleReaches);
  const std::vector<int32_t> up = std::vector<int32_t>{1} + descending(kCycleReaches, 2);
  expect_call("N01N02N03N04", 1, output_lines(down, true) + kError + kError + kError, down + up);
}

TEST_F(MillionCycle, UpstreamMainWalkOutputsEveryReachThenTheError) {
  const std::vector<int32_t> up = std::vector<int32_t>{1} + descending(kCycleReaches, 2);
  expect_call("N02", 1, output_lines(up, false) + kError, up);
}

TEST_F(MillionCycle, DivergenceWalkOutputsEveryReachAndNoError) {
  expect_call("N04", 1, output_lines(ascending(1, kCycleReaches), false), ascending(1, kCycleReaches));
}

// 750,000 diamonds in a row, 3 million links: from a(k) both arms are
// main-kind, a(k) to b(k) and a(k) to c(k); they rejoin at a(k+1), b(k) by a
// main-kind link and c(k) by a branch link. a(k) = 3k+1, b(k) = 3k+2,
// c(k) = 3k+3.
constexpr int32_t kDiamonds = 750000;
constexpr int32_t a_of(int32_t k) { return 3 * k + 1; }
constexpr int32_t b_of(int32_t k) { return 3 * k + 2; }
constexpr int32_t c_of(int32_t k) { return 3 * k + 3; }

class BraidedThreeMillion : public Network {
 protected:
  static void SetUpTestSuite() {
    std::string table = kFlowHeader;
    table.reserve(size_t{4} * kDiamonds * 26);
    for (int32_t k = 0; k < kDiamonds; ++k) {
      table += link_line(a_of(k), b_of(k), 0, 709);
      table += link_line(a_of(k), c_of(k), 0, 709);
      table += link_line(b_of(k), a_of(k + 1), 0, 709);
      table += link_line(c_of(k), a_of(k + 1), 1, 709);
    }
    lay(table, int64_t{4} * kDiamonds);
  }
};

TEST_F(BraidedThreeMillion, N03ReWalksTheBraidsUntilItsBudgetIsSpent) {
  // Upstream from the outlet the walk follows the b arms to the head and
  // queues every c. Each c, once taken, leads by its main-kind link to an
  // a that was chosen, never queued, so the walk climbs from there to the
  // head again without output: from c(j) that is 1 + 3j links. The walk
  // examines 3n links on the way up, then takes the c's in the order
  // queued; c(j) is still output when the count on reaching it is within
  // the budget of 30 x records. This is the walk's rule, not a fault.
  const int64_t n = kDiamonds;
  const int64_t budget = 30 * 4 * n;
  std::vector<int32_t> results;
  for (int32_t k = kDiamonds; k > 0; --k) {
    results.push_back(a_of(k));
    results.push_back(b_of(k - 1));
  }
  results.push_back(a_of(0));
  int64_t links = 3 * n;
  for (int32_t j = kDiamonds - 1; j >= 0 && links <= budget; --j) {
    results.push_back(c_of(j));
    links += 1 + 3 * int64_t{j};
  }
  ASSERT_LT(results.size(), size_t{3} * kDiamonds + 1) << "the budget must be passed";
  expect_call("N03", a_of(kDiamonds), kError, results);
}

TEST_F(BraidedThreeMillion, N04WalksEachReachOnceAndWritesNoError) {
  // Down the first arm of every diamond to the outlet, then each queued c,
  // whose one link leads to an a the walk already stood on.
  std::vector<int32_t> reaches;
  for (int32_t k = 0; k < kDiamonds; ++k) {
    reaches.push_back(a_of(k));
    reaches.push_back(b_of(k));
  }
  reaches.push_back(a_of(kDiamonds));
  for (int32_t k = 0; k < kDiamonds; ++k) reaches.push_back(c_of(k));
  expect_call("N04", a_of(0), output_lines(reaches, false), reaches);
}

// Ids chosen so that Fibonacci hashing with its usual constant sends every
// one of them to the first 1/256 of any table's slots: one cluster that a
// fixed hash would probe through on every insert and lookup, so that a
// table of a million such links held the call for the best part of an
// hour. The call must end well within a minute.
TEST(CraftedIds, IdsThatShareOneHashBandDoNotHoldTheCall) {
  constexpr size_t kReaches = 1000000;
  std::vector<int32_t> ids;
  ids.reserve(kReaches);
  for (uint64_t k = 1; ids.size() < kReaches; ++k)
    if (((k * 0x9E3779B97F4A7C15ull) >> 56) == 0) ids.push_back(static_cast<int32_t>(k));
  ScratchDir scratch;
  std::string table = kFlowHeader;
  for (size_t i = 0; i + 1 < kReaches; ++i) table += link_line(ids[i], ids[i + 1], 0, 709);
  write_file(scratch.path + "net/dflow.txt", table);
  table.clear();

  const Fields f{"N03N04", std::to_string(ids.back()), "t", "net/", "data", scratch.path};
  const ChildEnd end = wait_child_for(start_cli(f.request()), 60);
  ASSERT_FALSE(end.timed_out) << "the call on crafted ids did not end within a minute";
  ASSERT_TRUE(end.exited);
  ASSERT_EQ(end.status, 0);
  // N03 climbs the whole chain; N04 from its outlet outputs nothing new.
  std::vector<int32_t> up(ids.rbegin(), ids.rend());
  EXPECT_TRUE(read_file(scratch.path + "net/results.txt") == results_text(up));
  EXPECT_EQ(read_file(scratch.path + "t.out"), message_head(f, ids.back()) + load_head(scratch.path + "net/dflow.txt") +
                                                   load_done(kReaches - 1) + kNavigationDone);
}

}  // namespace
