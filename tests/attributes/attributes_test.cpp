// The attributes against a plain restatement on random networks (braids,
// divergences to other outlets, loops, reach 0, duplicated links, other
// codes), and small networks named for the cases the rules leave open.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "attribute_reference.h"
#include "test_network.h"
#include "attributes/attributes.h"

namespace {

struct Built {
  Network net;
  std::vector<double> length, area;
};

void build(const std::vector<ref::AttrLink> &links, Network &net) {
  build_test_network(ref::flow_text(links), net);
}

// Per dense reach, from values by id.
std::vector<double> per_reach(const Network &net, const std::map<int64_t, double> &by_id) {
  std::vector<double> v(net.slots, 0);
  for (size_t r = 1; r < net.slots; ++r) v[r] = by_id.at(net.ids[r]);
  return v;
}

void expect_same(const Network &net, const NetworkAttributes &a,
                 const std::map<int64_t, ref::ReachAttributes> &want, bool areas, const std::string &what) {
  ASSERT_EQ(a.by_id.size(), want.size()) << what;
  size_t i = 0;
  for (const auto &[id, w] : want) {
    const Reach r = a.by_id[i++];
    ASSERT_EQ(net.ids[r], id) << what;
    const std::string at = what + " reach " + std::to_string(id);
    EXPECT_EQ(a.hydroseq[r], w.hydroseq) << at;
    EXPECT_EQ(net.ids[a.terminal[r]], w.terminal) << at;
    EXPECT_EQ(a.levelpath[r], w.levelpath) << at;
    EXPECT_EQ(a.pathlength[r], w.pathlength) << at;
    EXPECT_EQ(a.arbolate_sum[r], w.arbolate) << at;
    EXPECT_EQ(a.upstream_count[r], w.count) << at;
    EXPECT_EQ(a.stream_order[r], w.order) << at;
    EXPECT_EQ(a.stream_calc[r], w.calc) << at;
    if (areas) {
      EXPECT_EQ(a.total_area[r], w.total_area) << at;
      EXPECT_EQ(a.routed_area[r], w.routed_area) << at;
    }
  }
}

// A random network: a forest of links down to lower-numbered reaches, with
// extra links down (braids, divergences, second main links), some links up
// (loops), links with reach 0, other codes, duplicates and self links.
std::vector<ref::AttrLink> random_links(std::mt19937_64 &rng, std::vector<int64_t> &ids) {
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  auto pick = [&](size_t below) { return std::uniform_int_distribution<size_t>(0, below - 1)(rng); };
  const size_t n = 2 + pick(40);
  std::set<int64_t> used;
  ids.clear();
  while (ids.size() < n) {
    const int64_t id = std::uniform_int_distribution<int64_t>(-50, 200)(rng);
    if (id != 0 && used.insert(id).second) ids.push_back(id);
  }
  std::vector<ref::AttrLink> links;
  for (size_t i = 1; i < n; ++i) {
    if (chance(0.1)) continue;  // another outlet
    links.push_back({ids[i], ids[pick(i)], chance(0.1) ? 1 : 0, chance(0.1) ? 714 : 709});
  }
  const size_t extra = pick(n / 3 + 2);
  for (size_t k = 0; k < extra; ++k) {
    const size_t i = 1 + pick(n - 1);
    links.push_back({ids[i], ids[pick(i)], chance(0.7) ? 1 : 0, 709});
  }
  if (chance(0.4)) {  // a loop or two
    for (int k = 0; k < 2; ++k) {
      const size_t i = 1 + pick(n - 1);
      links.push_back({ids[pick(i)], ids[i], chance(0.5) ? 1 : 0, chance(0.3) ? 714 : 709});
    }
  }
  if (chance(0.5)) links.push_back({0, ids[pick(n)], 0, 709});
  if (chance(0.5)) links.push_back({ids[pick(n)], 0, 0, 709});
  if (chance(0.3)) links.push_back({ids[pick(n)], ids[pick(n)], 0, 710});
  if (chance(0.2)) links.push_back({ids[pick(n)], ids[pick(n)], 0, 709});  // a self link or anything
  if (!links.empty() && chance(0.3)) links.push_back(links[pick(links.size())]);
  std::shuffle(links.begin(), links.end(), rng);
  if (links.empty()) links.push_back({ids[1], ids[0], 0, 709});
  return links;
}

TEST(Attributes, AgreeWithTheRestatementOnRandomNetworks) {
  std::mt19937_64 rng(19);
  for (int trial = 0; trial < 600; ++trial) {
    std::vector<int64_t> ids;
    const std::vector<ref::AttrLink> links = random_links(rng, ids);
    Network net;
    build(links, net);
    // Quarters and eighths, so that every sum is exact in any order.
    std::map<int64_t, double> length, area;
    for (size_t r = 1; r < net.slots; ++r) {
      length[net.ids[r]] = static_cast<double>(rng() % 41) / 4;
      area[net.ids[r]] = static_cast<double>(rng() % 81) / 8;
    }
    const std::string what = "trial " + std::to_string(trial);
    for (int workers : {1, 4}) {
      const std::vector<double> l = per_reach(net, length), ar = per_reach(net, area);
      AttributeInputs with;
      with.length = l.data();
      with.area = ar.data();
      with.workers = workers;
      NetworkAttributes a;
      compute_attributes(net, with, a);
      expect_same(net, a, ref::attributes(links, length, area), true, what + " with lengths and areas");
      AttributeInputs bare;
      bare.workers = workers;
      NetworkAttributes b;
      compute_attributes(net, bare, b);
      expect_same(net, b, ref::attributes(links, {}, {}), false, what + " without");
      EXPECT_TRUE(b.total_area.empty() && b.routed_area.empty()) << what;
    }
    if (::testing::Test::HasFailure()) break;
  }
}

// Ids far apart sort by another path than ids within 2^32 of each other:
// the same random networks with their ids spread (order kept) or packed
// against the ends of that stretch agree with the restatement as well.
TEST(Attributes, IdsFarApartOrNearAgreeWithTheRestatement) {
  struct Spread {
    const char *name;
    int64_t (*id)(int64_t);
  };
  const Spread spreads[] = {
      {"far apart", [](int64_t v) { return v * (int64_t{1} << 50); }},
      {"the two ends of the widest stretch sorted as words",
       [](int64_t v) { return v < 0 ? INT32_MIN + v + 50 : v == 200 ? INT32_MAX : v; }},
      {"the two ends of 64 bits", [](int64_t v) { return v < 0 ? INT64_MIN + 51 + v : INT64_MAX - 200 + v; }},
  };
  std::mt19937_64 rng(23);
  for (int trial = 0; trial < 150; ++trial) {
    std::vector<int64_t> ids;
    std::vector<ref::AttrLink> links = random_links(rng, ids);
    const Spread &spread = spreads[trial % 3];
    for (ref::AttrLink &l : links) {
      if (l.from != 0) l.from = spread.id(l.from);
      if (l.to != 0) l.to = spread.id(l.to);
    }
    Network net;
    build(links, net);
    std::map<int64_t, double> length;
    for (size_t r = 1; r < net.slots; ++r) length[net.ids[r]] = static_cast<double>(rng() % 41) / 4;
    const std::vector<double> l = per_reach(net, length);
    for (int workers : {1, 4}) {
      AttributeInputs with;
      with.length = l.data();
      with.workers = workers;
      NetworkAttributes a;
      compute_attributes(net, with, a);
      expect_same(net, a, ref::attributes(links, length, {}), false,
                  std::string(spread.name) + " trial " + std::to_string(trial));
    }
    if (::testing::Test::HasFailure()) break;
  }
}

// What the open cases come to, each on its own small network.
struct Case {
  const char *name;
  std::vector<ref::AttrLink> links;
  // id: terminal, pathlength, arbolate_sum, hydroseq, levelpath
  std::map<int64_t, std::vector<double>> want;
  std::vector<std::vector<int64_t>> loops;
};

TEST(Attributes, OpenCases) {
  const std::vector<Case> cases = {
      // 3 -> 2 -> 1 -> 2 loops; 4 joins it. The loop is one reach for the
      // order and the sums; the main walk ends at the loop's smallest id.
      {"a loop",
       {{4, 3, 0, 709}, {3, 2, 0, 709}, {2, 1, 0, 709}, {1, 2, 0, 709}},
       {{1, {1, 0, 4, 1, 1}}, {2, {1, 1, 4, 2, 1}}, {3, {1, 2, 2, 3, 1}}, {4, {1, 3, 1, 4, 1}}},
       {{1, 2}}},
      // 5 has two main links down, to 7 and to 6: the main path takes the
      // smaller id; both count it upstream.
      {"two main links down",
       {{5, 7, 0, 709}, {5, 6, 0, 709}, {7, 8, 0, 709}, {6, 8, 0, 709}},
       {{5, {8, 2, 1, 4, 1}}, {6, {8, 1, 2, 2, 1}}, {7, {8, 1, 2, 3, 3}}, {8, {8, 0, 4, 1, 1}}},
       {}},
      // Links with reach 0 name a network start and a terminal: no reach,
      // though the reach at the other end is one (14). A reach that only a
      // link of another code names (13) is none.
      {"reach 0",
       {{0, 11, 0, 709}, {11, 12, 0, 709}, {12, 0, 0, 709}, {13, 12, 0, 710}, {0, 14, 0, 709}},
       {{11, {12, 1, 1, 3, 1}}, {12, {12, 0, 2, 1, 1}}, {14, {14, 0, 1, 2, 2}}},
       {}},
      // Only a minor link leaves 21: its main path takes it all the same.
      {"only a minor link down",
       {{21, 22, 1, 709}},
       {{21, {22, 1, 1, 2, 1}}, {22, {22, 0, 2, 1, 1}}},
       {}},
  };
  for (const Case &c : cases) {
    Network net;
    build(c.links, net);
    NetworkAttributes a;
    compute_attributes(net, AttributeInputs{}, a);
    ASSERT_EQ(a.by_id.size(), c.want.size()) << c.name;
    for (const Reach r : a.by_id) {
      const std::vector<double> &w = c.want.at(net.ids[r]);
      const std::string at = std::string(c.name) + " reach " + std::to_string(net.ids[r]);
      EXPECT_EQ(net.ids[a.terminal[r]], static_cast<int64_t>(w[0])) << at;
      EXPECT_EQ(a.pathlength[r], w[1]) << at;
      EXPECT_EQ(a.arbolate_sum[r], w[2]) << at;
      EXPECT_EQ(a.hydroseq[r], static_cast<int64_t>(w[3])) << at;
      EXPECT_EQ(a.levelpath[r], static_cast<int64_t>(w[4])) << at;
    }
    EXPECT_EQ(a.loops, c.loops) << c.name;
  }
}

// A braid rejoins: each reach above counts once below it, and the minor
// channel starts its stream number and its routed area again.
TEST(Attributes, BraidCountsEachReachOnce) {
  const std::vector<ref::AttrLink> links = {{1, 2, 0, 709}, {1, 3, 1, 709}, {2, 4, 0, 709},
                                            {3, 4, 0, 709}, {4, 5, 0, 709}};
  Network net;
  build(links, net);
  std::vector<double> area(net.slots, 1);
  AttributeInputs in;
  in.area = area.data();
  NetworkAttributes a;
  compute_attributes(net, in, a);
  const Reach four = find_reach(net, 4), three = find_reach(net, 3), five = find_reach(net, 5);
  EXPECT_EQ(a.upstream_count[four], 4u);
  EXPECT_EQ(a.total_area[five], 5);
  EXPECT_EQ(a.routed_area[three], 1);  // the minor channel restarts
  EXPECT_EQ(a.routed_area[four], 4);   // 1 routed by 2, and 3 by its main link
  EXPECT_EQ(a.stream_calc[three], 0);
  EXPECT_EQ(a.stream_order[three], 1);
  EXPECT_EQ(a.stream_order[four], 1);  // the minor channel does not raise the order
  EXPECT_EQ(a.divergences, 1);
}

TEST(ReachValues, ReadsAndRefuses) {
  Network net;
  build({{1, 2, 0, 709}, {2, 3, 0, 709}}, net);
  struct Row {
    const char *text;
    const char *error;  // empty: read
  };
  const Row rows[] = {
      {"reach_id,area\n1,0.5\n2,2\n3,1e3\n9,1\n", ""},
      {"\xEF\xBB\xBFreach_id,area\r\n1,0.5\r\n\r\n2,2\r\n3,0\r\n", ""},
      {"reach_id,length\n1,1\n", "line 1: expected the header reach_id,area, found \"reach_id,length\""},
      {"reach_id,area\n1,1\n2,x\n", "line 3: reach 2 has an area that is not a number, \"x\""},
      {"reach_id,area\n1,1\n2,-1\n", "line 3: reach 2 has a negative area, -1"},
      {"reach_id,area\n1,1\n1,2\n", "lines 2 and 3: reach 1 has two areas"},
      {"reach_id,area\n1,1\n", "reach 2 has no area (and 1 more reach)"},
      {"reach_id,area\nx\n", "line 2: expected reach_id,area, found \"x\""},
      {"", "the areas table is empty"},
      {"reach_id,area\n1,1\n2,1e999\n", "line 3: reach 2 has an area out of range, 1e999"},
      {"reach_id,area\n", "the areas table holds no area, only its header"},
  };
  for (const Row &row : rows) {
    ReachValues v;
    const bool ok = read_reach_values(row.text, std::strlen(row.text), net, "area", v);
    EXPECT_EQ(ok, row.error[0] == '\0') << row.text;
    EXPECT_EQ(v.error, row.error) << row.text;
  }
  ReachValues v;
  const char text[] = "reach_id,area\n1,0.5\n9,4\n2,2\n3,1e3\n8,1\n";
  ASSERT_TRUE(read_reach_values(text, sizeof text - 1, net, "area", v));
  EXPECT_EQ(v.value[find_reach(net, 3)], 1000);
  EXPECT_EQ(v.unknown_ids, 2);
  EXPECT_EQ(v.first_unknown_id, 9);
  EXPECT_EQ(v.first_unknown_line, 3);
}

}  // namespace

namespace {

// A table long enough to be read in slices on the threads: the first
// error in the file wins, and lines count across the slices.
TEST(ReachValues, SlicesReadAsOne) {
  std::vector<ref::AttrLink> links;
  for (int64_t id = 1; id < 20000; ++id) links.push_back({id, id + 1, 0, 709});
  Network net;
  build(links, net);
  // Rows by line replace the good ones there.
  auto table_with = [](const std::map<int64_t, std::string> &bad) {
    std::string t = "reach_id,length\n";  // line 1
    int64_t line = 1;
    for (int64_t id = 1; id <= 20000; ++id) {
      if (id % 1000 == 0) t += "\r\n", ++line;  // blank lines count too
      ++line;
      const auto row = bad.find(line);
      t += row != bad.end() ? row->second + "\n" : std::to_string(id) + "," + std::to_string(id % 7) + ".5\n";
    }
    return t;
  };
  auto table = [&](int64_t bad_line, const std::string &bad_row) { return table_with({{bad_line, bad_row}}); };
  for (int workers : {1, 4}) {
    ReachValues v;
    std::string t = table(0, "") + "77777,1\n";
    ASSERT_TRUE(read_reach_values(t.data(), t.size(), net, "length", v, workers)) << v.error;
    EXPECT_EQ(v.value[find_reach(net, 19999)], 19999 % 7 + 0.5);
    EXPECT_EQ(v.unknown_ids, 1);
    EXPECT_EQ(v.first_unknown_line, 20000 + 20 + 2);
    // The row on line 19003, in the last slice, is replaced.
    t = table(19003, "x");
    EXPECT_FALSE(read_reach_values(t.data(), t.size(), net, "length", v, workers));
    EXPECT_EQ(v.error, "line 19003: expected reach_id,length, found \"x\"");
    t = table(19003, "5,1");  // reach 5 stands on line 6 already
    EXPECT_FALSE(read_reach_values(t.data(), t.size(), net, "length", v, workers));
    EXPECT_EQ(v.error, "lines 6 and 19003: reach 5 has two lengths");
    // Which error comes first in the file, whichever slices hold them.
    const struct {
      std::map<int64_t, std::string> bad;
      const char *error;
    } cases[] = {
        {{{300, "x"}, {19003, "5,1"}}, "line 300: expected reach_id,length, found \"x\""},
        {{{300, "18900,1"}, {19003, "x"}}, "lines 300 and 18919: reach 18900 has two lengths"},
        {{{12000, "5,1"}, {19003, "5,2"}}, "lines 6 and 12000: reach 5 has two lengths"},
        {{{19003, "-1,1"}, {12000, "7,-1"}}, "line 12000: reach 7 has a negative length, -1"},
        {{{19003, "5,1"}, {12000, "18950,1"}}, "lines 12000 and 18969: reach 18950 has two lengths"},
        {{{40, "77777,1"}, {19003, "77778,1"}}, "reach 39 has no length (and 1 more reach)"},
    };
    for (const auto &c : cases) {
      t = table_with(c.bad);
      EXPECT_FALSE(read_reach_values(t.data(), t.size(), net, "length", v, workers));
      EXPECT_EQ(v.error, c.error) << workers << " threads";
    }
  }
}

}  // namespace

namespace {

// Big enough that the links, the sort by id and the reading are cut into
// many tasks: every thread count gives the same attributes, bit for bit.
// 200,000 reaches whose ids are not in the order of their dense numbers,
// with minor branches and one loop, and lengths and areas for them.
// Every column of `a` the same as of `b`, bit for bit.
void expect_same_columns(const NetworkAttributes &a, const NetworkAttributes &b) {
  EXPECT_EQ(a.by_id, b.by_id);
  EXPECT_EQ(a.hydroseq, b.hydroseq);
  EXPECT_EQ(a.terminal, b.terminal);
  EXPECT_EQ(a.levelpath, b.levelpath);
  EXPECT_EQ(a.pathlength, b.pathlength);
  EXPECT_EQ(a.arbolate_sum, b.arbolate_sum);
  EXPECT_EQ(a.total_area, b.total_area);
  EXPECT_EQ(a.routed_area, b.routed_area);
  EXPECT_EQ(a.stream_order, b.stream_order);
  EXPECT_EQ(a.stream_calc, b.stream_calc);
  EXPECT_EQ(a.upstream_count, b.upstream_count);
  EXPECT_EQ(a.loops, b.loops);
  // Sums missing where no value reached: the same bits, NaN too.
  auto same_bits = [](const std::vector<std::vector<double>> &x, const std::vector<std::vector<double>> &y) {
    ASSERT_EQ(x.size(), y.size());
    for (size_t c = 0; c < x.size(); ++c) {
      ASSERT_EQ(x[c].size(), y[c].size());
      EXPECT_EQ(std::memcmp(x[c].data(), y[c].data(), x[c].size() * sizeof(double)), 0) << "column " << c;
    }
  };
  same_bits(a.accumulated_total, b.accumulated_total);
  same_bits(a.accumulated_routed, b.accumulated_routed);
}

// The attributes on one thread, after checking that each of `counts`
// threads gives the same.
NetworkAttributes same_on_every_thread_count(const Network &net, const std::vector<double> &length,
                                             const std::vector<double> &area, LevelPathWeight weight,
                                             std::initializer_list<int> counts) {
  // A column to accumulate, with every seventh value missing.
  std::vector<double> column(area);
  for (size_t r = 0; r < column.size(); r += 7) column[r] = NAN;
  auto on = [&](int workers) {
    AttributeInputs in;
    in.length = length.data();
    in.area = area.data();
    in.workers = workers;
    in.weight = weight;
    in.accumulate = {column.data()};
    NetworkAttributes a;
    compute_attributes(net, in, a);
    return a;
  };
  NetworkAttributes one = on(1);
  for (int workers : counts) expect_same_columns(on(workers), one);
  return one;
}

struct ManyReaches {
  Network net;
  std::vector<double> length, area;
  ManyReaches() {
    std::mt19937_64 rng(7);
    std::vector<ref::AttrLink> links;
    const int64_t n = 200000;
    for (int64_t i = 2; i <= n; ++i) {
      const int64_t below = 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(i - 1));
      links.push_back({i * 7919 % 1000003, below * 7919 % 1000003, 0, 709});
      if (rng() % 50 == 0) links.push_back({i * 7919 % 1000003, (below / 2 + 1) * 7919 % 1000003, 1, 709});
    }
    links.push_back({1 * 7919, 2 * 7919, 0, 709});  // back up the link 2 -> 1: a loop
    build(links, net);
    length.resize(net.slots);
    area.resize(net.slots);
    for (size_t r = 0; r < net.slots; ++r) length[r] = 0.1 + static_cast<double>(rng() % 1000) / 7, area[r] = 1.0 / static_cast<double>(1 + r % 13);
  }
};

TEST(Attributes, EveryThreadCountGivesTheSame) {
  const ManyReaches many;
  const Network &net = many.net;
  const std::vector<double> &length = many.length, &area = many.area;
  const NetworkAttributes first = same_on_every_thread_count(net, length, area, LevelPathWeight::kUnion, {3, 8});
  EXPECT_GT(first.divergences, 0);
  EXPECT_EQ(first.loops, (std::vector<std::vector<int64_t>>{{7919, 2 * 7919}}));
}

// The rows written in blocks on the threads, with and without areas, are
// the header and then the rows one by one, byte for byte.
// One great river: a main stem of 40,000 reaches, each with a tributary
// of three reaches, and a braid beside every 50th stem reach that rejoins
// three reaches down. Its reaches are one tree, which the threads must
// share out among themselves, rather than many small basins.
TEST(Attributes, OneGreatRiverSharedAmongTheThreadsGivesWhatOneThreadGives) {
  constexpr int64_t kStem = 40000;
  std::vector<ref::AttrLink> links;
  auto stem = [](int64_t k) { return 1000000 + k; };
  for (int64_t k = 0; k < kStem; ++k) {
    if (k + 1 < kStem) links.push_back({stem(k), stem(k + 1), 0, 709});
    const int64_t t = 2000000 + 3 * k;
    links.push_back({t, t + 1, 0, 709});
    links.push_back({t + 1, t + 2, 0, 709});
    links.push_back({t + 2, stem(k), 0, 709});
    if (k % 50 == 0 && k + 3 < kStem) {
      links.push_back({stem(k), 9000000 + k, 1, 709});
      links.push_back({9000000 + k, stem(k + 3), 0, 709});
    }
  }
  Network net;
  build(links, net);
  std::vector<double> length(net.slots), area(net.slots);
  for (size_t r = 0; r < net.slots; ++r) length[r] = 0.25 + static_cast<double>(r % 7) / 3, area[r] = 1.5;
  const NetworkAttributes one = same_on_every_thread_count(net, length, area, LevelPathWeight::kRouted, {8});
  const Reach outlet = find_reach(net, stem(kStem - 1)), middle = find_reach(net, stem(kStem / 2));
  const int64_t braids = (kStem - 4) / 50 + 1;
  EXPECT_EQ(one.upstream_count[outlet], 4 * kStem + braids);  // every reach once, through every braid
  EXPECT_EQ(one.total_area[outlet], 1.5 * static_cast<double>(4 * kStem + braids));
  EXPECT_EQ(one.stream_order[outlet], 2);
  EXPECT_EQ(one.terminal[middle], outlet);
  EXPECT_EQ(one.levelpath[middle], one.hydroseq[outlet]);  // the stem is one level path
  EXPECT_EQ(one.divergences, braids);
}

TEST(AttributeRows, BlocksOnTheThreadsWriteTheRowsInOrder) {
  const ManyReaches many;
  // Two columns to sum, the second missing on most reaches, so that some
  // sums are empty fields.
  std::vector<double> pop(many.net.slots), rain(many.net.slots, NAN);
  for (size_t r = 0; r < many.net.slots; ++r) pop[r] = static_cast<double>(r % 5) / 4;
  for (size_t r = 0; r < many.net.slots; r += 9) rain[r] = 0.1 * static_cast<double>(r % 11);
  const std::vector<std::string> names = {"pop", "rain"};
  struct RowsCase {
    bool areas, sums;
  };
  for (const RowsCase c : {RowsCase{true, false}, RowsCase{false, false}, RowsCase{true, true},
                           RowsCase{false, true}}) {
    AttributeInputs in;
    in.length = many.length.data();
    in.area = c.areas ? many.area.data() : nullptr;
    if (c.sums) in.accumulate = {pop.data(), rain.data()};
    NetworkAttributes a;
    compute_attributes(many.net, in, a);
    std::string want(kAttributeHeader);
    if (c.sums) want.replace(want.size() - 1, 1, ",pop_total,pop_routed,rain_total,rain_routed\n");
    for (const Reach r : a.by_id) {
      append_attribute_row(many.net, a, r, want);
      if (!c.sums) continue;
      want.pop_back();  // the line end goes after the sums
      append_accumulated(a, r, want);
      want += '\n';
    }
    ASSERT_GT(a.by_id.size(), size_t{6} << 15);  // more blocks than one batch of three threads takes
    if (c.sums) {
      ASSERT_NE(want.find(",\n"), std::string::npos);  // an empty sum ends some row
      ASSERT_NE(want.find(",,"), std::string::npos);
    }
    for (int workers : {1, 3, 8}) {
      std::string got;
      int writing = 0, overlapped = 0;
      write_attribute_rows(many.net, a, workers, [&](const char *bytes, size_t n) {
        overlapped += writing++ != 0;
        got.append(bytes, n);
        --writing;
      }, c.sums ? names : std::vector<std::string>{});
      EXPECT_EQ(overlapped, 0);
      EXPECT_EQ(got.size(), want.size()) << workers << " threads, areas " << c.areas << ", sums " << c.sums;
      EXPECT_TRUE(got == want) << workers << " threads, areas " << c.areas << ", sums " << c.sums;
    }
  }
}

// A write that fails partway: the failure reaches the caller on every
// thread count, with the rows before it written in order and none after,
// and no thread left waiting for a block that will never be written.
TEST(AttributeRows, AWriteThatThrowsStopsEveryThread) {
  const ManyReaches many;
  AttributeInputs in;
  in.length = many.length.data();
  NetworkAttributes a;
  compute_attributes(many.net, in, a);
  std::string whole;
  write_attribute_rows(many.net, a, 1, [&](const char *bytes, size_t n) { whole.append(bytes, n); });
  struct Refused {};
  for (int workers : {1, 3, 8}) {
    for (int fail_at : {1, 2, 7}) {  // the header, the first block, one well into the ring
      std::string got;
      int calls = 0;
      bool thrown = false;
      try {
        write_attribute_rows(many.net, a, workers, [&](const char *bytes, size_t n) {
          if (++calls == fail_at) throw Refused{};
          got.append(bytes, n);
        });
      } catch (const Refused &) {
        thrown = true;
      }
      EXPECT_TRUE(thrown) << workers << " threads, failing call " << fail_at;
      EXPECT_EQ(calls, fail_at) << workers << " threads";
      EXPECT_EQ(whole.compare(0, got.size(), got), 0) << workers << " threads, failing call " << fail_at;
    }
  }
}

}  // namespace
