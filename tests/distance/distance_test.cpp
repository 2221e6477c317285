// Distances from one start and the nearest targets of many, on a fixture
// where the main path is the long way, and on random networks against a
// plain Dijkstra over an adjacency map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "distance/distance.h"
#include "distance/distance_order.h"
#include "distance_support.h"

namespace {

constexpr double kNoLimit = std::numeric_limits<double>::infinity();

using Pairs = std::vector<std::pair<int64_t, double>>;

// The walk's rows, which must be the same, bit for bit, whether the walk
// reads the network's arrival bits or finds each reach's arrivals itself.
Pairs within(const Network &net, const ReachLengths *lengths, int64_t start, Direction d,
             double max = kNoLimit) {
  ArrivalBits arrivals;
  build_arrival_bits(net, 2, arrivals);
  EXPECT_FALSE(arrivals.up.empty() || arrivals.down.empty());
  Pairs pairs[2];
  DistanceState state;  // one state for both: the first walk leaves it fit for the second
  for (int with_bits = 0; with_bits < 2; ++with_bits) {
    std::vector<ReachDistance> out;
    reaches_within(net, lengths ? lengths->length.data() : nullptr, find_reach(net, start), d, max,
                   state, out, CancelWatch{}, with_bits != 0 ? &arrivals : nullptr);
    for (const ReachDistance &r : out) pairs[with_bits].push_back({net.ids[r.reach], r.distance});
  }
  EXPECT_EQ(pairs[0], pairs[1]) << "from " << start << ": without the arrival bits, then with them";
  return pairs[1];
}

ReachLengths lengths_of(const Network &net, const std::string &table) {
  ReachLengths lengths;
  EXPECT_TRUE(read_reach_lengths(table.data(), table.size(), net, LengthRules{}, lengths))
      << lengths.error;
  return lengths;
}

// 1 diverges: its main path runs through 2 (10 long), its minor path through
// 3 (1 long); both rejoin at 4, which flows to 5. Along the main path 4 lies
// 11 below the top of 1; the true distance is 2.
const char kDivergence[] =
    "1,2,0,709\r\n1,3,1,709\r\n2,4,0,709\r\n3,4,1,709\r\n4,5,0,709\r\n";
const char kDivergenceLengths[] = "reach_id,length\n1,1\n2,10\n3,1\n4,5\n5,2\n";

TEST(Distance, DivergenceTakesTheShorterMinorPath) {
  Network net;
  build_from_rows(kDivergence, net);
  const ReachLengths lengths = lengths_of(net, kDivergenceLengths);
  EXPECT_EQ(within(net, &lengths, 1, Direction::kDown),
            (Pairs{{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 7}}));
  EXPECT_EQ(within(net, &lengths, 5, Direction::kUp),
            (Pairs{{5, 0}, {4, 2}, {2, 7}, {3, 7}, {1, 8}}));
  // The limit keeps what is at most that far; the first reach past it is out.
  EXPECT_EQ(within(net, &lengths, 5, Direction::kUp, 7), (Pairs{{5, 0}, {4, 2}, {2, 7}, {3, 7}}));
  EXPECT_EQ(within(net, &lengths, 5, Direction::kUp, 6.999), (Pairs{{5, 0}, {4, 2}}));
  // Without lengths, distances count reaches.
  EXPECT_EQ(within(net, nullptr, 1, Direction::kDown),
            (Pairs{{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 3}}));
}

// 1 diverges three ways and all three rejoin at 5: through 2 (10 long),
// through 3 and 6 (5 each), and through 4, 7 and 8 (half each), the
// shortest way and the last to arrive. Walking down, 5 is final only once
// every link arriving at it has offered, the two longer ways first; walking
// up, the same holds at 1. The limit that leaves 6 out leaves 5 one offer
// short, and it is still found at its least.
const char kThreeWays[] =
    "1,2,0,709\r\n1,3,1,709\r\n1,4,1,709\r\n2,5,0,709\r\n3,6,0,709\r\n6,5,1,709\r\n"
    "4,7,0,709\r\n7,8,0,709\r\n8,5,1,709\r\n5,9,0,709\r\n";
const char kThreeWaysLengths[] =
    "reach_id,length\n1,1\n2,10\n3,5\n4,0.5\n5,1\n6,5\n7,0.5\n8,0.5\n9,1\n";

TEST(Distance, RejoiningWaysAreFinalOnlyWhenEveryLinkHasOffered) {
  Network net;
  build_from_rows(kThreeWays, net);
  const ReachLengths lengths = lengths_of(net, kThreeWaysLengths);
  const Pairs down{{1, 0}, {2, 1}, {3, 1}, {4, 1}, {7, 1.5}, {8, 2}, {5, 2.5}, {9, 3.5}, {6, 6}};
  EXPECT_EQ(within(net, &lengths, 1, Direction::kDown), down);
  EXPECT_EQ(within(net, &lengths, 1, Direction::kDown, 5.9), Pairs(down.begin(), down.end() - 1));
  EXPECT_EQ(within(net, &lengths, 9, Direction::kUp),
            (Pairs{{9, 0}, {5, 1}, {2, 2}, {6, 2}, {8, 2}, {7, 2.5}, {4, 3}, {1, 3.5}, {3, 7}}));
  EXPECT_EQ(within(net, &lengths, 9, Direction::kUp, 3.4),
            (Pairs{{9, 0}, {5, 1}, {2, 2}, {6, 2}, {8, 2}, {7, 2.5}, {4, 3}}));
}

TEST(Distance, CyclesReachZeroAndOtherCodesAreHarmless) {
  // 1 -> 2 -> 3 -> 1 is a cycle; 3 -> 0 a terminal, 0 -> 1 a network start
  // (never followed, so 0 is never output); 2 -> 9 has another code.
  Network net;
  build_from_rows("1,2,0,709\r\n2,3,0,714\r\n3,1,0,709\r\n3,0,0,709\r\n0,1,0,709\r\n2,9,0,999\r\n",
                  net);
  EXPECT_EQ(within(net, nullptr, 1, Direction::kDown), (Pairs{{1, 0}, {2, 1}, {3, 2}}));
  EXPECT_EQ(within(net, nullptr, 1, Direction::kUp), (Pairs{{1, 0}, {3, 1}, {2, 2}}));
  EXPECT_EQ(within(net, nullptr, 9, Direction::kUp), (Pairs{{9, 0}}));
  EXPECT_EQ(within(net, nullptr, 0, Direction::kUp), Pairs{});
  EXPECT_EQ(within(net, nullptr, 77, Direction::kUp), Pairs{});  // no reach of the network
}

// By id: a reach of the network gives the walk's rows, an id in no link
// itself at 0, id 0 nothing.
TEST(Distance, ByIdTheRulesOfStarts) {
  Network net;
  build_from_rows(kDivergence, net);
  const ReachLengths lengths = lengths_of(net, kDivergenceLengths);
  const struct {
    int64_t start;
    std::vector<int64_t> ids;
    std::vector<double> distances;
  } kCases[] = {
      {4, {4, 5}, {0, 5}},
      {88, {88}, {0}},
      {0, {}, {}},
  };
  DistanceState state;
  for (const auto &c : kCases) {
    std::vector<int64_t> ids = {7};
    std::vector<double> distances = {7};
    distances_from_id(net, lengths.length.data(), c.start, Direction::kDown, kNoLimit, state, ids,
                      distances);
    EXPECT_EQ(ids, c.ids) << c.start;
    EXPECT_EQ(distances, c.distances) << c.start;
  }
}

TEST(Nearest, DivergenceAndTheRulesOfTargets) {
  Network net;
  build_from_rows(kDivergence, net);
  const ReachLengths lengths = lengths_of(net, kDivergenceLengths);
  const std::vector<int64_t> starts = {1, 4, 5, 0, 88, 99};
  const std::vector<int64_t> targets = {5, 4, 4, 0, 99};
  NearestQuery query;
  query.direction = Direction::kDown;
  query.max_distance = kNoLimit;
  query.k = 2;
  NearestAnswers a;
  nearest_targets(net, lengths.length.data(), starts.data(), starts.size(), targets.data(),
                  targets.size(), query, a);
  // 1: 4 at 2 (through the minor path), 5 at 7; 4: itself, then 5;
  // 5: itself; 0 and 88: none; 99, in no link, is its own target.
  EXPECT_EQ(a.offset, (std::vector<int64_t>{0, 2, 4, 5, 5, 5, 6}));
  EXPECT_EQ(a.target, (std::vector<int64_t>{4, 5, 4, 5, 5, 99}));
  EXPECT_EQ(a.distance, (std::vector<double>{2, 7, 0, 5, 0, 0}));
  query.direction = Direction::kUp;
  query.max_distance = 1;
  query.k = 1;
  const std::vector<int64_t> up_targets = {1, 2};
  nearest_targets(net, lengths.length.data(), starts.data(), 3, up_targets.data(), 2, query, a);
  // Up from 4: 2 is 5 away, past the limit of 1; from 1: itself.
  EXPECT_EQ(a.offset, (std::vector<int64_t>{0, 1, 1, 1}));
  EXPECT_EQ(a.target, (std::vector<int64_t>{1}));
}

// Totals past the largest double are +infinity, and the reaches behind them
// are still reached, by the walk and the nearest pass alike.
TEST(Distance, TotalsThatOverflowStillReach) {
  Network net;
  build_from_rows("1,2,0,709\r\n1,3,1,709\r\n2,4,0,709\r\n3,4,0,709\r\n4,5,0,709\r\n", net);
  const ReachLengths lengths = lengths_of(net, "reach_id,length\n1,1e308\n2,1e308\n3,1e308\n4,1e308\n5,1\n");
  EXPECT_EQ(within(net, &lengths, 1, Direction::kDown),
            (Pairs{{1, 0}, {2, 1e308}, {3, 1e308}, {4, kNoLimit}, {5, kNoLimit}}));
  // 1 + 1e308 rounds to 1e308, within the limit; 1e308 + 1e308 is past it.
  EXPECT_EQ(within(net, &lengths, 5, Direction::kUp, 1e308),
            (Pairs{{5, 0}, {4, 1}, {2, 1e308}, {3, 1e308}}));
  const std::vector<int64_t> starts = {1}, targets = {5};
  NearestQuery query;
  query.max_distance = kNoLimit;
  NearestAnswers a;
  nearest_targets(net, lengths.length.data(), starts.data(), 1, targets.data(), 1, query, a);
  EXPECT_EQ(a.target, (std::vector<int64_t>{5}));
  EXPECT_EQ(a.distance, (std::vector<double>{kNoLimit}));
}

// 0.1 + 0.2 + 0.3 from the start is 0.6000000000000001; from the target end
// 0.6. Both the walk and the nearest pass give the first, and a limit of
// exactly that keeps the target, a limit of 0.6 drops it, in both.
TEST(Nearest, SumsFromTheStartOutwardsAsTheWalkDoes) {
  Network net;
  build_from_rows("1,2,0,709\r\n2,3,0,709\r\n3,4,0,709\r\n", net);
  const ReachLengths lengths = lengths_of(net, "reach_id,length\n1,0.1\n2,0.2\n3,0.3\n4,1\n");
  const double from_start = (0.1 + 0.2) + 0.3;
  ASSERT_NE(from_start, 0.1 + (0.2 + 0.3));
  const struct {
    double max;
    bool kept;
  } kCases[] = {{kNoLimit, true}, {from_start, true}, {0.6, false}};
  for (const auto &c : kCases) {
    const Pairs walk = within(net, &lengths, 1, Direction::kDown, c.max);
    ASSERT_EQ(walk.size(), c.kept ? 4u : 3u) << c.max;
    if (c.kept) {
      EXPECT_EQ(walk.back(), (std::pair<int64_t, double>{4, from_start}));
    }
    for (const uint32_t k : {1u, 2u}) {
      const std::vector<int64_t> starts = {1}, targets = {4, 3};
      NearestQuery query;
      query.max_distance = c.max;
      query.k = k;
      NearestAnswers a;
      nearest_targets(net, lengths.length.data(), starts.data(), 1, targets.data(), 2, query, a);
      std::vector<int64_t> ids = {3};
      std::vector<double> distances = {0.1 + 0.2};
      if (c.kept) {
        ids.push_back(4);
        distances.push_back(from_start);
      }
      ids.resize(std::min<size_t>(ids.size(), k));
      distances.resize(ids.size());
      EXPECT_EQ(a.target, ids) << "max " << c.max << " k " << k;
      EXPECT_EQ(a.distance, distances) << "max " << c.max << " k " << k;
    }
  }
}

// Two chains from 1 to 5: 1, 2, 3, 6 and 1, 4. From the target end the
// second is nearer (1.8 against 1.8000000000000003), from the start the
// first (1.7999999999999998 against 1.8). The pass cannot tell them apart
// within its rounding, so the start takes a walk of its own and gets the
// walk's distance, for one nearest and for two.
TEST(Nearest, ChainsThatCrossUnderRoundingAreDecidedFromTheStart) {
  Network net;
  build_from_rows(
      "1,2,1,709\r\n2,3,0,709\r\n3,6,0,709\r\n6,5,0,709\r\n1,4,0,709\r\n4,5,0,709\r\n", net);
  const ReachLengths lengths =
      lengths_of(net, "reach_id,length\n1,0.1\n2,0.1\n3,0.7\n6,0.9\n4,1.7\n5,1\n");
  const double from_start = ((0.1 + 0.1) + 0.7) + 0.9;
  ASSERT_LT(from_start, 0.1 + 1.7);
  ASSERT_GT(((0.9 + 0.7) + 0.1) + 0.1, 1.7 + 0.1);
  ASSERT_EQ(within(net, &lengths, 1, Direction::kDown).back(),
            (std::pair<int64_t, double>{5, from_start}));
  for (const uint32_t k : {1u, 2u}) {
    const std::vector<int64_t> starts = {1}, targets = {5};
    NearestQuery query;
    query.max_distance = from_start;
    query.k = k;
    NearestAnswers a;
    nearest_targets(net, lengths.length.data(), starts.data(), 1, targets.data(), 1, query, a);
    EXPECT_EQ(a.target, (std::vector<int64_t>{5})) << "k " << k;
    EXPECT_EQ(a.distance, (std::vector<double>{from_start})) << "k " << k;
  }
}

// ---- Random networks against a plain restatement

struct RandomNetwork {
  std::string rows;
  std::map<int64_t, double> length;
  // Followed links between real reaches, both ways.
  std::map<int64_t, std::vector<int64_t>> down, up;
  std::vector<int64_t> ids;
};

// How the lengths of a random network are drawn.
enum class Lengths {
  kReal,      // any real from 0 to 50
  kDyadic,    // quarters, so that every sum is exact
  kDecimals,  // a few decimals, so that many chains tie but round apart
};

RandomNetwork random_network(std::mt19937_64 &rng, int reaches, Lengths kind) {
  RandomNetwork g;
  std::uniform_real_distribution<double> real(0.0, 50.0);
  std::uniform_int_distribution<int> quarter(0, 200);
  static const double kDecimalLengths[] = {0.1, 0.2, 0.3, 0.7, 1.1, 0.0};
  std::uniform_int_distribution<int> decimal(0, 5);
  for (int i = 1; i <= reaches; ++i) {
    const int64_t id = (i * 7919) % 100003 + (i % 3 == 0 ? 20000000000LL : 0);
    g.ids.push_back(id);
    g.length[id] = kind == Lengths::kDyadic ? quarter(rng) / 4.0
                   : kind == Lengths::kReal ? real(rng)
                                            : kDecimalLengths[decimal(rng)];
  }
  std::uniform_int_distribution<int> pick(0, reaches - 1);
  std::uniform_int_distribution<int> roll(0, 99);
  auto add = [&](int64_t from, int64_t to, int level, int code) {
    g.rows += std::to_string(from) + "," + std::to_string(to) + "," + std::to_string(level) + "," +
              std::to_string(code) + "\r\n";
    if ((code == 709 || code == 714) && from != 0 && to != 0) {
      g.down[from].push_back(to);
      g.up[to].push_back(from);
    }
  };
  for (int i = 1; i < reaches; ++i) {
    // Mostly a tree flowing to lower indexes, with braids, divergences,
    // cycles, links naming reach 0 and links of other codes.
    const int64_t from = g.ids[static_cast<size_t>(i)];
    const int64_t to = g.ids[static_cast<size_t>(std::uniform_int_distribution<int>(0, i - 1)(rng))];
    add(from, to, 0, roll(rng) < 10 ? 714 : 709);
    const int r = roll(rng);
    if (r < 15) add(from, g.ids[static_cast<size_t>(pick(rng))], 1 + roll(rng) % 3, 709);
    else if (r < 20) add(to, from, 0, 709);
    else if (r < 24) add(from, 0, 0, 709);
    else if (r < 28) add(0, from, 0, 709);
    else if (r < 33) add(from, g.ids[static_cast<size_t>(pick(rng))], 0, 999);
  }
  return g;
}

std::map<int64_t, double> plain_dijkstra(const RandomNetwork &g, int64_t start, bool downward,
                                         double max) {
  const auto &adjacent = downward ? g.down : g.up;
  std::map<int64_t, double> best;
  std::set<std::pair<double, int64_t>> open = {{0.0, start}};
  best[start] = 0;
  while (!open.empty()) {
    const auto [d, u] = *open.begin();
    open.erase(open.begin());
    const auto it = adjacent.find(u);
    if (it == adjacent.end()) continue;
    for (int64_t v : it->second) {
      const double next = d + g.length.at(u);
      if (next > max) continue;
      const auto known = best.find(v);
      if (known != best.end() && known->second <= next) continue;
      if (known != best.end()) open.erase({known->second, v});
      best[v] = next;
      open.insert({next, v});
    }
  }
  return best;
}

std::string lengths_table(const RandomNetwork &g) {
  std::string t = "reach_id,length\n";
  char buf[64];
  for (const auto &[id, len] : g.length) {
    std::snprintf(buf, sizeof buf, "%lld,%.17g\n", static_cast<long long>(id), len);
    t += buf;
  }
  return t;
}

bool close_enough(double a, double b) {
  return a == b || std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

TEST(DistanceAgreement, RandomNetworksAgreeWithPlainDijkstra) {
  std::mt19937_64 rng(13);
  for (int round = 0; round < 60; ++round) {
    const bool dyadic = round % 2 == 0;
    const RandomNetwork g = random_network(rng, 20 + round * 5, dyadic ? Lengths::kDyadic : Lengths::kReal);
    Network net;
    build_from_rows(g.rows, net);
    const ReachLengths lengths = lengths_of(net, lengths_table(g));
    for (int q = 0; q < 10; ++q) {
      const int64_t start = g.ids[rng() % g.ids.size()];
      const bool downward = q % 2 == 0;
      const double max = q < 4 ? kNoLimit : static_cast<double>(rng() % 150);
      const std::map<int64_t, double> expected = plain_dijkstra(g, start, downward, max);
      const Pairs got = within(net, &lengths, start, downward ? Direction::kDown : Direction::kUp, max);
      const std::string where = "round " + std::to_string(round) + " start " + std::to_string(start);
      ASSERT_EQ(got.size(), expected.size()) << where;
      for (size_t i = 0; i < got.size(); ++i) {
        const auto e = expected.find(got[i].first);
        ASSERT_NE(e, expected.end()) << where << " reach " << got[i].first;
        EXPECT_TRUE(close_enough(got[i].second, e->second)) << where << " reach " << got[i].first;
        if (i > 0 && dyadic) {
          const auto &a = got[i - 1];
          const auto &b = got[i];
          EXPECT_TRUE(a.second < b.second || (a.second == b.second && a.first < b.first)) << where;
        }
      }
    }
  }
}

// The walk settles most reaches as it reaches them and keeps a heap only
// for those that several links lead to, then puts its reaches in order:
// every distance must still be, bit for bit, the least of the sums from the
// start outwards that a search in order of distance takes, and the rows in
// order of distance, ties by id. Large enough that the reaches are put in
// order by rank, on every kind of length: real, quarters, decimals that
// tie but round apart, none (every reach 1, so that rows tie by the
// thousand), and totals that overflow to infinity.
TEST(DistanceAgreement, EqualsASearchInOrderOfDistanceBitForBit) {
  std::mt19937_64 rng(77);
  for (int round = 0; round < 20; ++round) {
    const Lengths kind = round % 3 == 0 ? Lengths::kReal : round % 3 == 1 ? Lengths::kDecimals : Lengths::kDyadic;
    RandomNetwork g = random_network(rng, 300 + round * 150, kind);
    const bool counted = round % 4 == 3;     // no lengths: reaches counted
    const bool overflowing = !counted && round % 5 == 4;  // a few reaches nearly the largest double long
    if (counted)
      for (auto &[id, len] : g.length) len = 1;
    if (overflowing)
      for (auto &[id, len] : g.length)
        if (rng() % 20 == 0) len = 1e308;
    Network net;
    build_from_rows(g.rows, net);
    const ReachLengths lengths = lengths_of(net, lengths_table(g));
    for (int q = 0; q < 6; ++q) {
      const int64_t start = g.ids[rng() % g.ids.size()];
      const bool downward = q % 2 == 0;
      const double max = q < 2 ? kNoLimit : static_cast<double>(rng() % 400);
      const std::map<int64_t, double> best = plain_dijkstra(g, start, downward, max);
      Pairs expected(best.begin(), best.end());
      std::sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
      });
      const Pairs got = within(net, counted ? nullptr : &lengths, start,
                               downward ? Direction::kDown : Direction::kUp, max);
      ASSERT_EQ(got, expected) << "round " << round << " start " << start << " max " << max;
    }
  }
}

// Enough reaches that the order is placed by pieces on the threads: each
// piece's reaches of a digit must land after those of the pieces before
// it, and runs of equal rank that cross a piece's end must still be put
// in order by distance and id. Distances on a coarse grid, so that most
// reaches tie with others and order by id, with infinities among them.
TEST(DistanceOrder, ThreadedPiecesGiveTheOrderOfOneSort) {
  constexpr uint32_t kReaches = 400000;
  Network net;
  net.slots = kReaches;
  net.ids = std::make_unique<int64_t[]>(kReaches);
  std::mt19937_64 rng(5);
  for (uint32_t r = 0; r < kReaches; ++r) net.ids[r] = static_cast<int64_t>(rng() >> 20) - (int64_t{1} << 40);
  const struct {
    const char *what;
    double step;       // distances are multiples of it
    uint32_t values;   // how many multiples
    bool infinities;
  } kCases[] = {
      {"few values, thousands of reaches each", 0.5, 300, false},
      {"many values, pairs and triples tied", 0.1, 150000, true},
      {"one value and infinity", 1.0, 1, true},
  };
  for (const auto &c : kCases) {
    std::vector<ReachDistance> found;
    for (uint32_t r = 0; r < kReaches; ++r) {
      const double d = c.infinities && rng() % 50 == 0 ? kNoLimit : c.step * static_cast<double>(rng() % c.values);
      found.push_back({r, d});
    }
    std::vector<ReachDistance> expected = found;
    std::sort(expected.begin(), expected.end(), [&](const ReachDistance &a, const ReachDistance &b) {
      return a.distance != b.distance ? a.distance < b.distance : net.ids[a.reach] < net.ids[b.reach];
    });
    for (const int workers : {1, 3, 8}) {
      std::vector<ReachDistance> got = found;
      DistanceState state;
      order_by_distance(net, got, state, workers);
      ASSERT_EQ(got.size(), expected.size());
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].reach, expected[i].reach) << c.what << ", " << workers << " threads, place " << i;
        ASSERT_EQ(got[i].distance, expected[i].distance) << c.what << ", place " << i;
      }
    }
  }
}

TEST(NearestAgreement, RandomNetworksAgreeWithOneDijkstraPerStart) {
  std::mt19937_64 rng(1013);
  for (int round = 0; round < 40; ++round) {
    const bool dyadic = round % 2 == 0;
    const RandomNetwork g = random_network(rng, 30 + round * 6, dyadic ? Lengths::kDyadic : Lengths::kReal);
    Network net;
    build_from_rows(g.rows, net);
    const ReachLengths lengths = lengths_of(net, lengths_table(g));
    std::vector<int64_t> targets, starts;
    for (int t = 0; t < 1 + round % 9; ++t) targets.push_back(g.ids[rng() % g.ids.size()]);
    for (const int64_t id : g.ids) starts.push_back(id);
    NearestQuery query;
    query.direction = round % 3 == 0 ? Direction::kUp : Direction::kDown;
    query.max_distance = round % 4 == 0 ? kNoLimit : static_cast<double>(rng() % 120);
    query.k = 1 + static_cast<uint32_t>(round % 4);
    NearestAnswers a;
    nearest_targets(net, lengths.length.data(), starts.data(), starts.size(), targets.data(),
                    targets.size(), query, a);
    const std::set<int64_t> target_set(targets.begin(), targets.end());
    for (size_t s = 0; s < starts.size(); ++s) {
      const std::map<int64_t, double> reach =
          plain_dijkstra(g, starts[s], query.direction == Direction::kDown, query.max_distance);
      std::vector<std::pair<double, int64_t>> found;
      for (const auto &[id, d] : reach)
        if (target_set.count(id) != 0) found.push_back({d, id});
      std::sort(found.begin(), found.end());
      if (found.size() > query.k) found.resize(query.k);
      const std::string where = "round " + std::to_string(round) + " start " + std::to_string(starts[s]);
      const size_t begin = static_cast<size_t>(a.offset[s]);
      ASSERT_EQ(static_cast<size_t>(a.offset[s + 1]) - begin, found.size()) << where;
      for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_TRUE(close_enough(a.distance[begin + i], found[i].first)) << where;
        // Near-equal sums in another order may swap two ids; exact lengths may not.
        if (dyadic) {
          EXPECT_EQ(a.target[begin + i], found[i].second) << where;
        }
      }
    }
  }
}

// The one-nearest pass keeps only the best offer a reach has had; the k pass
// keeps every label. On real-valued lengths, where sums in another order
// differ in the last bits, the one nearest is still exactly the first of
// the k, and no thread count changes a bit of the answers.
TEST(NearestAgreement, OneNearestIsTheFirstOfTheKNearestOnAnyThreadCount) {
  std::mt19937_64 rng(2027);
  for (int round = 0; round < 12; ++round) {
    const RandomNetwork g = random_network(rng, 200 + round * 150, Lengths::kReal);
    Network net;
    build_from_rows(g.rows, net);
    const ReachLengths lengths = lengths_of(net, lengths_table(g));
    std::vector<int64_t> targets, starts;
    for (int t = 0; t < 2 + round * 3; ++t) targets.push_back(g.ids[rng() % g.ids.size()]);
    targets.push_back(77777777777LL);  // no reach: found only by a start of its own id
    // Enough starts for several pieces of work, ids absent and 0 among them.
    for (int s = 0; s < 40000; ++s) starts.push_back(g.ids[rng() % g.ids.size()]);
    starts[7] = 0;
    starts[8] = 77777777777LL;
    starts[9] = 5;
    NearestQuery query;
    query.direction = round % 2 == 0 ? Direction::kDown : Direction::kUp;
    query.max_distance = round % 3 == 0 ? kNoLimit : 40.0 + round * 10;
    query.k = 3;
    query.workers = 1;
    NearestAnswers three;
    nearest_targets(net, lengths.length.data(), starts.data(), starts.size(), targets.data(),
                    targets.size(), query, three);
    query.k = 1;
    NearestAnswers one;
    nearest_targets(net, lengths.length.data(), starts.data(), starts.size(), targets.data(),
                    targets.size(), query, one);
    const std::string where = "round " + std::to_string(round);
    ASSERT_EQ(one.offset.size(), starts.size() + 1) << where;
    size_t answered = 0;
    for (size_t s = 0; s < starts.size(); ++s) {
      const int64_t rows = one.offset[s + 1] - one.offset[s];
      ASSERT_EQ(rows, std::min<int64_t>(1, three.offset[s + 1] - three.offset[s])) << where;
      if (rows == 0) continue;
      ++answered;
      const auto a = static_cast<size_t>(one.offset[s]), b = static_cast<size_t>(three.offset[s]);
      ASSERT_EQ(one.target[a], three.target[b]) << where << " start " << starts[s];
      ASSERT_EQ(one.distance[a], three.distance[b]) << where << " start " << starts[s];
    }
    EXPECT_GT(answered, starts.size() / 100) << where;
    for (const uint32_t k : {1u, 3u}) {
      query.k = k;
      const NearestAnswers &alone = k == 1 ? one : three;
      for (const int workers : {2, 3, 8}) {
        query.workers = workers;
        NearestAnswers many;
        nearest_targets(net, lengths.length.data(), starts.data(), starts.size(), targets.data(),
                        targets.size(), query, many);
        EXPECT_EQ(many.offset, alone.offset) << where << " k " << k << " threads " << workers;
        EXPECT_EQ(many.target, alone.target) << where << " k " << k << " threads " << workers;
        EXPECT_EQ(many.distance, alone.distance) << where << " k " << k << " threads " << workers;
      }
    }
  }
}

// Every answer of the nearest pass is the distance the walk from that start
// gives, bit for bit, in the walk's order, whatever the lengths: on decimals
// many chains tie in exact sums and round apart, so the pass must find where
// it cannot decide and answer those starts by a walk. Limits are set to
// distances the walk gave, so that a target at exactly the limit is kept.
TEST(NearestAgreement, EveryAnswerIsTheWalksDistanceBitForBit) {
  std::mt19937_64 rng(4242);
  for (int round = 0; round < 96; ++round) {
    const Lengths kind = round % 3 == 0 ? Lengths::kReal : Lengths::kDecimals;
    const RandomNetwork g = random_network(rng, 40 + round * 8, kind);
    Network net;
    build_from_rows(g.rows, net);
    const ReachLengths lengths = lengths_of(net, lengths_table(g));
    std::vector<int64_t> targets, starts(g.ids);
    for (int t = 0; t < 1 + round % 11; ++t) targets.push_back(g.ids[rng() % g.ids.size()]);
    const std::set<int64_t> target_set(targets.begin(), targets.end());
    NearestQuery query;
    query.direction = round % 4 < 2 ? Direction::kDown : Direction::kUp;
    query.k = round % 2 == 0 ? 1 : 2 + static_cast<uint32_t>(round % 3);
    query.max_distance = kNoLimit;
    if (round % 5 == 3) {  // a distance that some start has to some target
      const Pairs from = within(net, &lengths, g.ids[rng() % g.ids.size()], query.direction);
      if (from.size() > 1) query.max_distance = from[from.size() / 2].second;
    }
    query.workers = 1 + round % 3;
    NearestAnswers a;
    nearest_targets(net, lengths.length.data(), starts.data(), starts.size(), targets.data(),
                    targets.size(), query, a);
    // Along the network's chain layout the sums from the starts read their
    // hops from other places: the answers are the same, bit for bit.
    ChainLayout chains;
    build_chain_layout(net, query.workers, chains);
    NearestQuery along = query;
    along.chains = &chains;
    NearestAnswers b;
    nearest_targets(net, lengths.length.data(), starts.data(), starts.size(), targets.data(),
                    targets.size(), along, b);
    EXPECT_EQ(b.offset, a.offset) << "round " << round;
    EXPECT_EQ(b.target, a.target) << "round " << round;
    EXPECT_EQ(b.distance, a.distance) << "round " << round;
    for (size_t s = 0; s < starts.size(); ++s) {
      std::vector<int64_t> ids;
      std::vector<double> distances;
      for (const auto &[id, d] : within(net, &lengths, starts[s], query.direction, query.max_distance)) {
        if (ids.size() == query.k) break;
        if (target_set.count(id) == 0) continue;
        ids.push_back(id);
        distances.push_back(d);
      }
      const auto begin = a.offset[s], end = a.offset[s + 1];
      const std::string where = "round " + std::to_string(round) + " start " + std::to_string(starts[s]);
      EXPECT_EQ(std::vector<int64_t>(a.target.begin() + begin, a.target.begin() + end), ids) << where;
      EXPECT_EQ(std::vector<double>(a.distance.begin() + begin, a.distance.begin() + end), distances)
          << where;
    }
  }
}

}  // namespace
