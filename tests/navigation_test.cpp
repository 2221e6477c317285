// Reach id lists, the dispatcher and the four walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "base/call_status.h"
#include "flow/flow.h"
#include "marvot_navigate.h"
#include "navigation/navigation.h"
#include "test_support.h"

namespace {

// Random adds against a model set, through both ways of clearing: bit by
// bit after a few members, the whole set after many.
TEST(ReachSet, AnswersLikeAModelAndClearsAtTheCostOfWhatItHolds) {
  ReachSet set;
  reset_reach_set(set, 100000);
  std::set<Reach> model;
  uint32_t x = 99;
  for (int round = 0; round < 4; ++round) {
    const int steps = round % 2 == 0 ? 60000 : 300;
    for (int i = 0; i < steps; ++i) {
      x = x * 1103515245u + 12345u;
      const Reach r = (x >> 8) % 100000;
      ASSERT_EQ(set_add(set, r), model.insert(r).second) << r;
    }
    for (Reach r = 0; r < 100000; ++r) ASSERT_EQ(set_has(set, r), model.count(r) == 1) << r;
    EXPECT_EQ(set.held.size(), model.size());
    clear_reach_set(set);
    model.clear();
    for (Reach r = 0; r < 100000; ++r) ASSERT_FALSE(set_has(set, r)) << r;
  }
}

// The lines a call's walks wrote: between "Read_all completed" and
// "Navigation completed", CR LF as on disk.
std::string walk_lines(const std::string &messages) {
  const std::string from = "Read_all completed\r\n";
  const std::string to = "Navigation completed\r\n";
  size_t a = messages.find(from);
  size_t b = messages.rfind(to);
  if (a == std::string::npos || b == std::string::npos) return "<incomplete>";
  a += from.size();
  return messages.substr(a, b - a);
}

struct WalkCase {
  const char *name;
  std::vector<Link> links;
  const char *checks;
  const char *start;
  std::vector<ReachId> results;
  std::string lines;  // the walks' lines, with "\n" line ends
};

void run_cases(const std::vector<WalkCase> &cases) {
  for (const WalkCase &c : cases) {
    ScratchDir dir;
    CallResult r = run_call(dir, c.links, c.checks, c.start);
    ASSERT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(result_reaches(r.results), c.results) << c.name;
    EXPECT_EQ(walk_lines(r.messages), crlf(c.lines)) << c.name;
  }
}

const std::vector<Link> kChain = {{11, 12, 0, 709}, {12, 13, 0, 709}};
const std::vector<Link> kLongChain = {{11, 12, 0, 709}, {12, 13, 0, 709}, {13, 14, 0, 709}};

TEST(Mainstem, FollowsTheChosenLink) {
  run_cases({
      {"N01 down the chain", kChain, "N01", "11", {11, 12, 13},
       "Output ROID: 11\nOutput ROID: 12\nOutput ROID: 13\n"},
      {"N02 up the chain", kChain, "N02", "13", {13, 12, 11},
       "Output Roid: 13\nOutput Roid: 12\nOutput Roid: 11\n"},
      {"N01 then N02 share the visited list", kChain, "N02N01", "12", {12, 13, 11},
       "Output ROID: 12\nOutput ROID: 13\nOutput Roid: 11\n"},
      {"N01 from a reach not in the table", kChain, "N01", "99", {99}, "Output ROID: 99\n"},
      {"N02 from a reach not in the table", kChain, "N02", "99", {99}, "Output Roid: 99\n"},
      {"N01 from 0", kChain, "N01", "x", {}, "Output ROID: 0\n"},
      {"N01 and N02 from 0", kChain, "N01N02", "0", {}, "Output ROID: 0\n"},
      {"N01 into 0", {{11, 12, 0, 709}, {12, 0, 0, 709}}, "N01", "11", {11, 12},
       "Output ROID: 11\nOutput ROID: 12\nOutput ROID: 0\n"},
      {"N02 from 0", {{0, 11, 0, 709}, {11, 12, 0, 709}}, "N02", "12", {12, 11},
       "Output Roid: 12\nOutput Roid: 11\nOutput Roid: 0\n"},
      {"N01 falls back to another code", {{11, 12, 0, 710}}, "N01", "11", {11, 12},
       "Output ROID: 11\nOutput ROID: 12\n"},
      {"N02 takes 709 and 714 only", {{11, 12, 0, 710}}, "N02", "12", {12}, "Output Roid: 12\n"},
      {"reach 0 ends N01 in the lookups", {{11, 12, 0, 709}, {12, 0, 0, 709}, {0, 13, 0, 709}},
       "N01", "11", {11, 12}, "Output ROID: 11\nOutput ROID: 12\nOutput ROID: 0\n"},
      {"negative ids", {{-5, -6, 0, 709}, {-6, INT32_MIN, 0, 714}}, "N01", "-5",
       {-5, -6, INT32_MIN}, "Output ROID: -5\nOutput ROID: -6\nOutput ROID: -2147483648\n"},
      {"N01 takes the main path, N02 the lowest level",
       {{11, 12, 1, 709}, {11, 13, 0, 709}, {14, 13, 1, 709}, {15, 13, 0, 709}}, "N01N02", "11",
       {11, 13}, "Output ROID: 11\nOutput ROID: 13\n"},
      {"N02 takes the lowest level", {{14, 13, 1, 709}, {15, 13, 0, 709}, {16, 13, 2, 709}},
       "N02", "13", {13, 15}, "Output Roid: 13\nOutput Roid: 15\n"},
  });
}

TEST(Mainstem, EndsWithAnErrorWhereItMeetsItsOwnTrack) {
  const std::vector<Link> two = {{11, 12, 0, 709}, {12, 11, 0, 709}};
  run_cases({
      {"N01 on a two-reach cycle", two, "N01", "11", {11, 12},
       "Output ROID: 11\nOutput ROID: 12\nNAVIGATION ERROR\n"},
      {"N02 on a two-reach cycle", two, "N02", "11", {11, 12},
       "Output Roid: 11\nOutput Roid: 12\nNAVIGATION ERROR\n"},
      {"N01 into a cycle", {{11, 12, 0, 709}, {12, 13, 0, 709}, {13, 12, 0, 709}}, "N01", "11",
       {11, 12, 13}, "Output ROID: 11\nOutput ROID: 12\nOutput ROID: 13\nNAVIGATION ERROR\n"},
      {"N01 on a self-loop", {{11, 11, 0, 709}}, "N01", "11", {11},
       "Output ROID: 11\nNAVIGATION ERROR\n"},
      {"N02 goes on after N01's cycle",
       {{12, 13, 1, 709}, {13, 12, 0, 709}, {20, 13, 0, 709}}, "N01N02", "12", {12, 13, 20},
       "Output ROID: 12\nOutput ROID: 13\nNAVIGATION ERROR\nOutput Roid: 20\n"},
  });
}

TEST(Branching, WalksEveryBranch) {
  const std::vector<Link> tributaries = {
      {11, 12, 0, 709}, {12, 13, 0, 709}, {15, 13, 1, 709}, {16, 15, 0, 709}, {17, 12, 2, 709}};
  std::vector<WalkCase> cases = {
      {"N03 up a chain", kLongChain, "N03", "14", {14, 13, 12, 11}, ""},
      {"N04 down a chain", kLongChain, "N04", "11", {11, 12, 13, 14},
       "Output Roid: 11\nOutput Roid: 12\nOutput Roid: 13\nOutput Roid: 14\n"},
      {"N04 over a divergence that rejoins",
       {{11, 12, 0, 709}, {11, 15, 1, 709}, {12, 13, 0, 709}, {15, 16, 0, 709}, {16, 13, 0, 709},
        {13, 14, 0, 709}},
       "N04", "11", {11, 12, 13, 14, 15, 16},
       "Output Roid: 11\nOutput Roid: 12\nOutput Roid: 13\nOutput Roid: 14\n"
       "Output Roid: 15\nOutput Roid: 16\n"},
      {"N03: a queued reach is not chosen", {{17, 11, 1, 709}, {17, 11, 0, 709}, {18, 11, 0, 709}},
       "N03", "11", {11, 18, 17}, ""},
      {"N04: a reach queued and followed", {{11, 17, 1, 709}, {11, 17, 0, 709}, {11, 18, 0, 709}},
       "N04", "11", {11, 17, 18}, "Output Roid: 11\nOutput Roid: 17\nOutput Roid: 18\n"},
      {"N04: 714 is main-kind at any level",
       {{11, 13, 3, 714}, {11, 12, 0, 714}, {12, 14, 0, 709}}, "N04", "11", {11, 13, 12, 14},
       "Output Roid: 11\nOutput Roid: 13\nOutput Roid: 12\nOutput Roid: 14\n"},
      {"N04: other codes are not followed",
       {{11, 12, 0, 710}, {11, 13, 0, 709}, {13, 14, 0, 709}}, "N04", "11", {11, 13, 14},
       "Output Roid: 11\nOutput Roid: 13\nOutput Roid: 14\n"},
      {"N03: a negative level is a branch", {{12, 11, -1, 709}, {13, 11, 2, 714}, {14, 13, 0, 709}},
       "N03", "11", {11, 13, 14, 12}, ""},
      {"N03: start on a cycle of branch links",
       {{12, 11, 1, 709}, {11, 12, 1, 709}, {13, 12, 1, 709}}, "N03", "11", {11, 12, 13}, ""},
      {"N04: a reach queued twice",
       {{11, 12, 0, 709}, {11, 19, 1, 709}, {12, 13, 0, 709}, {12, 19, 1, 709}, {13, 14, 0, 709}},
       "N04", "11", {11, 12, 13, 14, 19},
       "Output Roid: 11\nOutput Roid: 12\nOutput Roid: 13\nOutput Roid: 14\nOutput Roid: 19\n"},
      {"N04: a second copy is passed over",
       {{10, 20, 1, 709}, {10, 20, 1, 709}, {10, 30, 1, 709}, {20, 41, 0, 709}, {20, 42, 0, 709}},
       "N04", "10", {10, 20, 41, 30, 42},
       "Output Roid: 10\nOutput Roid: 20\nOutput Roid: 41\nOutput Roid: 30\nOutput Roid: 42\n"},
      {"N03 re-walks a braid",
       {{19, 18, 0, 709}, {18, 17, 0, 709}, {17, 16, 0, 709}, {17, 15, 0, 709}, {16, 14, 0, 709},
        {15, 14, 1, 709}, {14, 13, 0, 709}},
       "N03", "13", {13, 14, 16, 17, 18, 19, 15}, ""},
      {"N04: a branch to 0 is walked and logged",
       {{11, 12, 0, 709}, {12, 0, 1, 709}, {12, 13, 0, 709}}, "N04", "11", {11, 12, 13},
       "Output Roid: 11\nOutput Roid: 12\nOutput Roid: 13\nOutput Roid: 0\n"},
      {"N03: a branch from 0", {{0, 12, 1, 709}, {12, 13, 0, 709}}, "N03", "13", {13, 12}, ""},
      {"N03: choosing 0 chooses nothing", {{0, 11, 0, 709}, {12, 11, 0, 709}}, "N03", "11",
       {11, 12}, ""},
      {"N04: choosing 0 chooses nothing", {{11, 12, 0, 709}, {12, 0, 0, 709}, {0, 13, 0, 709}},
       "N04", "11", {11, 12}, "Output Roid: 11\nOutput Roid: 12\n"},
      {"N03 from 0", kLongChain, "N03", "0", {}, ""},
      {"N04 from 0", kLongChain, "N04", "0", {}, "Output Roid: 0\n"},
      {"N03 from a reach not in the table", kLongChain, "N03", "99", {99}, ""},
      {"N04 from a reach not in the table", kLongChain, "N04", "99", {99}, "Output Roid: 99\n"},
      {"N03 on one link", {{11, 12, 0, 709}}, "N03", "12", {12, 11}, ""},
      {"N04 on one link", {{11, 12, 0, 709}}, "N04", "11", {11, 12},
       "Output Roid: 11\nOutput Roid: 12\n"},
      {"N04 on one link of another code", {{11, 12, 0, 710}}, "N04", "11", {11},
       "Output Roid: 11\n"},
      {"N02 then N03 writes again", kLongChain, "N02N03", "14", {14, 13, 12, 11, 14, 13, 12, 11},
       "Output Roid: 14\nOutput Roid: 13\nOutput Roid: 12\nOutput Roid: 11\n"},
      {"N04 alone finds the divergence",
       {{11, 12, 0, 709}, {12, 13, 0, 709}, {12, 15, 1, 709}, {15, 16, 0, 709}}, "N04", "11",
       {11, 12, 13, 15, 16},
       "Output Roid: 11\nOutput Roid: 12\nOutput Roid: 13\nOutput Roid: 15\nOutput Roid: 16\n"},
      {"N04 after N01 still finds it",
       {{11, 12, 0, 709}, {12, 13, 0, 709}, {12, 15, 1, 709}, {15, 16, 0, 709}}, "N01N04", "11",
       {11, 12, 13, 15, 16},
       "Output ROID: 11\nOutput ROID: 12\nOutput ROID: 13\nOutput Roid: 15\nOutput Roid: 16\n"},
  };
  // The tributaries come in the order queued, whatever the table order.
  std::vector<Link> order = tributaries;
  std::sort(order.begin(), order.end(), [](const Link &a, const Link &b) { return a.from < b.from; });
  do {
    cases.push_back({"N03 tributaries in any table order", order, "N03", "13",
                     {13, 12, 11, 15, 16, 17}, ""});
  } while (std::next_permutation(order.begin(), order.end(),
                                 [](const Link &a, const Link &b) { return a.from < b.from; }));
  run_cases(cases);
}

TEST(Branching, BudgetEndsN03OnACycleButNotN04) {
  const std::vector<Link> cycle = {{11, 12, 0, 709}, {12, 11, 0, 709}};
  std::vector<Link> diamonds;  // eight branch-only splits that rejoin, 100 to 124
  for (int32_t top = 100; top < 124; top += 3) {
    diamonds.push_back({top, top + 1, 1, 709});
    diamonds.push_back({top, top + 2, 1, 709});
    diamonds.push_back({top + 1, top + 3, 1, 709});
    diamonds.push_back({top + 2, top + 3, 1, 709});
  }
  std::vector<ReachId> all;
  std::string logged;
  for (int32_t r = 100; r <= 124; ++r) {
    all.push_back(r);
    logged += "Output Roid: " + std::to_string(r) + "\n";
  }
  run_cases({
      {"N03 on a cycle", cycle, "N03", "11", {11, 12}, "NAVIGATION ERROR\n"},
      {"N04 on a cycle", cycle, "N04", "11", {11, 12}, "Output Roid: 11\nOutput Roid: 12\n"},
      {"N03 then N04 on a cycle", cycle, "N04N03", "12", {12, 11},
       "NAVIGATION ERROR\n"},
      {"N04 over eight diamonds", diamonds, "N04", "100", all, logged},
  });
}

// Each walk alone, and what any combination must then give: the walks run
// in code order, N03 empties the visited list, and every walk leaves out
// what the visited list already holds.
TEST(Navigate, EveryCombinationOfCheckCodes) {
  const std::vector<Link> net = {
      {1, 2, 0, 709}, {2, 3, 0, 709}, {2, 4, 1, 709}, {4, 5, 0, 709}, {5, 3, 0, 709},
      {3, 6, 0, 709}, {7, 2, 1, 709}, {8, 7, 0, 709}, {9, 3, 2, 709}, {10, 9, 0, 714},
      {6, 11, 0, 710}};
  const char *start = "2";
  const std::map<std::string, std::vector<ReachId>> alone = {
      {"N01", {2, 3, 6, 11}},
      {"N02", {2, 1}},
      {"N03", {2, 1, 7, 8}},
      {"N04", {2, 3, 6, 4, 5}},
  };
  const std::map<std::string, std::string> log_text = {
      {"N01", "Output ROID: "}, {"N02", "Output Roid: "}, {"N03", ""}, {"N04", "Output Roid: "}};
  for (int mask = 0; mask < 16; ++mask) {
    std::string checks = "x";
    std::vector<ReachId> expected;
    std::string lines;
    std::set<ReachId> visited;
    for (int w = 0; w < 4; ++w) {
      if ((mask & (1 << w)) == 0) continue;
      const std::string code = "N0" + std::to_string(w + 1);
      checks = code + checks;  // written in reverse order: order does not matter
      if (code == "N03") visited.clear();
      for (ReachId r : alone.at(code)) {
        if (!visited.insert(r).second) continue;
        expected.push_back(r);
        if (!log_text.at(code).empty()) lines += log_text.at(code) + std::to_string(r) + "\n";
      }
    }
    ScratchDir dir;
    CallResult r = run_call(dir, net, checks, start);
    EXPECT_EQ(result_reaches(r.results), expected) << checks;
    EXPECT_EQ(walk_lines(r.messages), crlf(lines)) << checks;
  }
}

// Reaches downstream of (or upstream from) `start` over links of code 709
// or 714, by a plain search of the whole link list.
std::set<ReachId> reachable(const std::vector<Link> &links, ReachId start, bool down) {
  std::set<ReachId> seen = {start};
  std::vector<ReachId> todo = {start};
  while (!todo.empty()) {
    ReachId r = todo.back();
    todo.pop_back();
    for (const Link &l : links) {
      if (l.code != 709 && l.code != 714) continue;
      ReachId near = down ? l.from : l.to;
      ReachId far = down ? l.to : l.from;
      if (near == r && seen.insert(far).second) todo.push_back(far);
    }
  }
  return seen;
}

std::vector<Link> read_links(const std::string &path) {
  std::istringstream in(read_file(path));
  std::string line;
  std::getline(in, line);
  std::vector<Link> links;
  while (std::getline(in, line)) {
    Link l;
    char c;
    std::istringstream fields(line);
    fields >> l.from >> c >> l.to >> c >> l.level >> c >> l.code;
    links.push_back(l);
  }
  return links;
}

TEST(RealNetworks, N03FromTheOutletHoldsTheWholeBundledBasin) {
  const std::vector<Link> links = read_links(MARVOT_REAL_DATA "/walker/dflow.txt");
  std::set<ReachId> froms, all;
  for (const Link &l : links) {
    froms.insert(l.from);
    all.insert(l.from);
    all.insert(l.to);
  }
  ReachId outlet = 0;
  for (ReachId r : all)
    if (froms.count(r) == 0) outlet = r;
  ScratchDir dir;
  CallResult r = run_call(dir, links, "N03", std::to_string(outlet));
  std::vector<ReachId> got = result_reaches(r.results);
  EXPECT_EQ(got.size(), 62u);
  EXPECT_EQ(std::set<ReachId>(got.begin(), got.end()), all);
  EXPECT_EQ(walk_lines(r.messages), "");
}

TEST(RealNetworks, N04FromEachHeadwaterHoldsExactlyWhatLiesDownstream) {
  const std::vector<Link> links = read_links(MARVOT_TEST_DATA "/new_hope/dflow.txt");
  std::set<ReachId> tos, heads;
  for (const Link &l : links) tos.insert(l.to);
  for (const Link &l : links)
    if (tos.count(l.from) == 0) heads.insert(l.from);
  ASSERT_GT(heads.size(), 10u);
  ScratchDir dir;
  write_file(dir.path + "net/dflow.txt", read_file(MARVOT_TEST_DATA "/new_hope/dflow.txt"));
  for (ReachId head : heads) {
    std::string request = request_for(dir, "N04", std::to_string(head));
    ASSERT_EQ(drainnavigation(request.c_str()), 0);
    std::vector<ReachId> got = result_reaches(read_file(dir.path + "net/results.txt"));
    std::set<ReachId> unique(got.begin(), got.end());
    EXPECT_EQ(unique.size(), got.size()) << head;
    EXPECT_EQ(unique, reachable(links, head, true)) << head;
    EXPECT_EQ(read_file(dir.path + "t.out").find("NAVIGATION ERROR"), std::string::npos) << head;
  }
}

// A network built in memory from links, as a program opens one: both runs
// and the lookup, on `workers` threads.
void build_links(const std::vector<Link> &links, int workers, Network &net) {
  const std::string text = flow_file(links);
  LoadOptions options;
  FlowRecords records;
  LoadStats stats;
  parse_flow_text(text.data(), text.size(), options, records, stats);
  NetworkParts parts;
  parts.index = true;
  build_network(records, 32, workers, parts, net);
}

struct Walked {
  std::vector<int64_t> ids;
  WalkSet errors;
  bool operator==(const Walked &) const = default;
};

Walked walk_n03(const Network &net, WalkState &state, int64_t start, const ChainLayout *chains,
                WalkSet walks = kWalks[2].bit) {
  Walked w;
  WalkOutput out;
  out.collected = &w.ids;
  out.chains = chains;
  navigate(net, state, walks, start, out);
  w.errors = out.navigation_errors;
  return w;
}

// The layout holds every reach once, `place` finds it there, and each
// reach of a chain but its last is followed by the reach N03 steps to from
// it when nothing refuses the step.
void expect_chains_part_the_reaches(const Network &net, const ChainLayout &layout, const char *name) {
  ASSERT_EQ(layout.size, net.slots + 1) << name;
  std::vector<int> seen(layout.size, 0);
  for (uint32_t i = 0; i < layout.size; ++i) {
    const Reach r = layout.order[i] & ~kChainLast;
    ASSERT_LT(r, layout.size) << name;
    ++seen[r];
    EXPECT_EQ(layout.place[r], i) << name << " reach " << r;
  }
  for (uint32_t r = 0; r < layout.size; ++r) EXPECT_EQ(seen[r], 1) << name << " reach " << r;
  EXPECT_NE(layout.order[layout.size - 1] & kChainLast, 0u) << name;
  const LinkRuns &up = net.up;
  for (uint32_t i = 0; i + 1 < layout.size; ++i) {
    if ((layout.order[i] & kChainLast) != 0) continue;
    const Reach r = layout.order[i];
    Reach step = 0;
    for (uint32_t p = up.begin[r]; p < up.begin[r + 1] && step == 0; ++p)
      if (up.kind[p] == kMainLink) step = up.far[p];
    EXPECT_EQ(layout.order[i + 1] & ~kChainLast, step) << name << " after reach " << r;
  }
}

// Random tables of tributaries with braids, links that join two chains at
// one reach, loops, links to and from reach 0, runs of many links and
// other codes: everything that can make N03 leave the layout's chains.
std::vector<Link> tangled_table(uint32_t seed, int reaches) {
  std::mt19937 rng(seed);
  std::vector<Link> links;
  auto pick = [&](int below) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(below)); };
  for (int32_t r = 2; r <= reaches; ++r) {
    const int32_t down = 1 + pick(r - 1);
    links.push_back({r, down, pick(3) == 0 ? 1 + pick(3) : 0, 709});
    switch (pick(12)) {
      case 0: links.push_back({r, 1 + pick(reaches), pick(2), 709}); break;   // a braid, maybe a loop
      case 1: links.push_back({r, down, 0, 714}); break;                      // twice to one reach
      case 2: links.push_back({0, r, 0, 709}); break;                         // a network start
      case 3: links.push_back({r, 0, 0, 709}); break;                         // a terminal
      case 4: links.push_back({r, down, 0, 999}); break;                      // another code
      case 5: links.push_back({r, r, 0, 709}); break;                         // onto itself
      case 6:
        for (int k = 0; k < 4; ++k) links.push_back({1 + pick(reaches), r, pick(2), 709});
        break;
      default: break;
    }
  }
  std::shuffle(links.begin(), links.end(), rng);
  return links;
}

// N03 reads ahead along the layout but decides nothing by it: from every
// start, with the layout and without, the same reaches in the same order
// and the same NAVIGATION ERROR, on one thread's layout and on many.
TEST(ChainLayout, PartsTheReachesAndLeavesEveryN03AsItWas) {
  struct Table {
    const char *name;
    std::vector<Link> links;
  };
  std::vector<Table> tables = {
      {"a chain", kLongChain},
      {"a cycle", {{11, 12, 0, 709}, {12, 11, 0, 709}}},
      {"a reach onto itself", {{11, 11, 0, 709}, {12, 11, 0, 709}}},
      {"two chains join at one reach", {{11, 13, 0, 709}, {12, 13, 0, 709}, {14, 11, 0, 709}, {14, 12, 0, 709}}},
      {"the main link third in its run",
       {{21, 11, 1, 709}, {22, 11, 2, 709}, {23, 11, 0, 709}, {24, 23, 0, 714}, {0, 23, 0, 709}}},
      {"a step to reach 0 passed over", {{0, 11, 0, 709}, {12, 11, 0, 709}, {13, 12, 0, 709}}},
  };
  for (uint32_t seed = 1; seed <= 6; ++seed)
    tables.push_back({"tangled", tangled_table(seed, seed * 400)});
  for (const Table &t : tables) {
    for (int workers : {1, 4}) {
      Network net;
      build_links(t.links, workers, net);
      ChainLayout layout;
      build_chain_layout(net, workers, layout);
      expect_chains_part_the_reaches(net, layout, t.name);
      WalkState plain, ahead;
      std::set<int64_t> starts = {99999};  // no reach of the table: itself alone
      for (const Link &l : t.links) starts.insert({l.from, l.to});
      for (int64_t start : starts)
        ASSERT_EQ(walk_n03(net, ahead, start, &layout), walk_n03(net, plain, start, nullptr))
            << t.name << " from " << start << " on " << workers << " threads";
    }
  }
}


// Many walks into one list, as a program's batch of starts collects them:
// each walk makes room for what it adds, and the list still grows by
// doubling, so that it is not copied again for every walk.
TEST(Branching, ManyWalksIntoOneListGrowItByDoubling) {
  std::vector<Link> chain;
  for (int32_t r = 2; r <= 400; ++r) chain.push_back({r, r - 1, 0, 709});
  Network net;
  build_links(chain, 1, net);
  WalkState state;
  std::vector<int64_t> ids;
  int moves = 0;
  const int64_t *at = ids.data();
  size_t expected = 0;
  for (int64_t start = 1; start <= 400; ++start) {
    WalkOutput out;
    out.collected = &ids;
    navigate(net, state, kWalks[2].bit, start, out);
    expected += static_cast<size_t>(401 - start);
    ASSERT_EQ(ids.size(), expected) << "from " << start;
    ASSERT_EQ(ids.back(), 400) << "from " << start;
    if (ids.data() != at) ++moves;
    at = ids.data();
  }
  // 80,200 ids: a list that doubles moves about 17 times; one made to fit
  // each walk in turn would move on every one of the 400 walks.
  EXPECT_LE(moves, 40);
}

// What one N03 left on disk, and how it ended.
struct Written {
  std::string results;
  std::string messages;
  int32_t stopped = -1;  // the status it stopped with, or -1
  WalkSet errors = 0;
  bool operator==(const Written &) const = default;
};

Written write_n03(const Network &net, int64_t start, int workers, const std::string &dir,
                  int64_t failing_write, WalkSet walks = kWalks[2].bit) {
  Written w;
  TextWriter *results = open_writer(dir + "results.txt");
  TextWriter *messages = open_writer(dir + "t.out");
  WalkState state;
  WalkOutput out;
  out.results = results;
  out.results_path = "results.txt";
  out.messages = messages;
  out.workers = workers;
  if (failing_write > 0) arm_fault(FaultOp::kWrite, failing_write, EIO);
  try {
    navigate(net, state, walks, start, out);
  } catch (const CallStopped &stop) {
    w.stopped = stop.status;
  }
  if (failing_write > 0) {
    EXPECT_TRUE(disarm_fault());
  }
  close_writer(results);
  close_writer(messages);
  w.results = read_file(dir + "results.txt");
  w.messages = read_file(dir + "t.out");
  w.errors = out.navigation_errors;
  return w;
}

// A basin of many slices of reaches: every link runs to a lower reach, so
// that N03 from reach 1 takes the whole basin: tributaries, braids, other
// codes and network starts.
void many_slices_basin(Network &net) {
  std::mt19937 rng(7);
  std::vector<Link> links;
  for (int32_t r = 2; r <= 300000; ++r) {
    const auto down = static_cast<int32_t>(1 + rng() % static_cast<uint32_t>(r - 1));
    links.push_back({r, down, rng() % 3 == 0 ? 1 : 0, 709});
    if (rng() % 10 == 0) links.push_back({r, static_cast<int32_t>(1 + rng() % static_cast<uint32_t>(r - 1)), 1, 709});
    if (rng() % 50 == 0) links.push_back({r, down, 0, 999});
    if (rng() % 50 == 0) links.push_back({0, r, 0, 709});
  }
  std::shuffle(links.begin(), links.end(), rng);
  build_links(links, 4, net);
}

// N03 over a basin of many slices of reaches, whose lines a second thread
// formats and writes while the walk goes on: the file holds the walk's
// reaches in its order, byte for byte what one thread writes after the
// walk; a write that fails part-way stops the walk with the same message
// and leaves the same bytes on disk.
TEST(Branching, N03WrittenAsItGoesHoldsTheWalkByteForByte) {
  Network net;
  many_slices_basin(net);
  WalkState state;
  const Walked walked = walk_n03(net, state, 1, nullptr);
  ASSERT_GT(walked.ids.size(), 4 * size_t{1 << 16});
  std::string expected;
  for (int64_t id : walked.ids) expected += std::to_string(id) + "\r\n";
  ScratchDir dir;
  const Written one = write_n03(net, 1, 1, dir.path, 0);
  EXPECT_EQ(one.results, expected);
  EXPECT_EQ(one.stopped, -1);
  EXPECT_EQ(one.errors, walked.errors);
  for (int workers : {2, 4}) EXPECT_EQ(write_n03(net, 1, workers, dir.path, 0), one) << workers << " threads";
  for (int64_t failing : {1, 2, 4}) {
    const Written failed = write_n03(net, 1, 1, dir.path, failing);
    EXPECT_EQ(failed.stopped, kCallIncomplete) << failing;
    EXPECT_NE(failed.messages.find("results.txt"), std::string::npos) << failed.messages;
    EXPECT_LT(failed.results.size(), expected.size()) << failing;
    EXPECT_EQ(expected.compare(0, failed.results.size(), failed.results), 0) << failing;
    for (int workers : {2, 4})
      EXPECT_EQ(write_n03(net, 1, workers, dir.path, failing), failed) << failing << ", " << workers << " threads";
  }
}

// The walks after N03 share the visited list that N03's lines are written
// from as it goes: with every walk from the outlet and from reaches within
// the basin, the results file holds what the walks collect, in their
// order, on one thread and on many, and the log is the same on each.
TEST(Branching, WalksAroundAWrittenN03OutputEachReachOnceInTheirOrder) {
  Network net;
  many_slices_basin(net);
  ScratchDir dir;
  for (int64_t start : {1, 2, 150000, 299999}) {
    WalkState state;
    const Walked walked = walk_n03(net, state, start, nullptr, kAllWalks);
    std::string expected;
    for (int64_t id : walked.ids) expected += std::to_string(id) + "\r\n";
    const Written one = write_n03(net, start, 1, dir.path, 0, kAllWalks);
    EXPECT_EQ(one.results, expected) << "from " << start;
    EXPECT_EQ(one.errors, walked.errors) << "from " << start;
    for (int workers : {2, 4})
      EXPECT_EQ(write_n03(net, start, workers, dir.path, 0, kAllWalks), one) << "from " << start << ", " << workers << " threads";
  }
}

}  // namespace
