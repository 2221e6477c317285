// What the caller brings to the attributes: the level path's name and
// weight, and columns summed over the union upstream and down main links,
// with values missing.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "attribute_reference.h"
#include "test_network.h"
#include "attributes/attributes.h"

namespace {

void build(const std::vector<ref::AttrLink> &links, Network &net) {
  build_test_network(ref::flow_text(links), net);
}

std::vector<double> per_reach(const Network &net, const std::map<int64_t, double> &by_id, double otherwise) {
  std::vector<double> v(net.slots, otherwise);
  for (size_t r = 1; r < net.slots; ++r)
    if (by_id.count(net.ids[r])) v[r] = by_id.at(net.ids[r]);
  return v;
}

// A braid: 1 parts to 2 (main) and 3 (minor), which meet again at 4. The
// minor channel's union sum is the greater, as it counts 1 too; routed
// down main links it restarts, so the main channel goes on.
TEST(LevelPathChoice, EachRuleOnABraid) {
  Network net;
  build({{1, 2, 0, 709}, {1, 3, 1, 709}, {2, 4, 0, 709}, {3, 4, 0, 709}, {4, 5, 0, 709}}, net);
  const std::vector<double> length = per_reach(net, {{1, 10}, {2, 1}, {3, 2}, {4, 1}, {5, 1}}, 0);
  struct Case {
    const char *name;
    LevelPathWeight weight;
    std::map<int64_t, double> given;  // kGiven: by id, NaN elsewhere
    std::map<int64_t, double> names;  // by id, 0 elsewhere
    int64_t continues;                // the reach above 4 on 4's level path
  };
  const Case cases[] = {
      {"union", LevelPathWeight::kUnion, {}, {}, 3},
      {"routed", LevelPathWeight::kRouted, {}, {}, 2},
      {"given", LevelPathWeight::kGiven, {{3, 1}, {2, 5}}, {}, 2},
      {"given, one without", LevelPathWeight::kGiven, {{3, 1}}, {}, 3},
      {"given, none", LevelPathWeight::kGiven, {}, {}, 3},  // then the union sum
      {"name first", LevelPathWeight::kRouted, {}, {{4, 7}, {3, 7}, {2, 8}}, 3},
      {"no name of its own", LevelPathWeight::kRouted, {}, {{3, 7}}, 2},
  };
  for (const Case &c : cases) {
    const std::vector<double> given = per_reach(net, c.given, NAN);
    std::vector<uint32_t> names(net.slots, 0);
    for (const auto &[id, n] : c.names) names[find_reach(net, id)] = static_cast<uint32_t>(n);
    AttributeInputs in;
    in.length = length.data();
    in.weight = c.weight;
    in.given_weight = given.data();
    in.name = c.names.empty() ? nullptr : names.data();
    NetworkAttributes a;
    compute_attributes(net, in, a);
    const Reach four = find_reach(net, 4);
    for (int64_t id : {2, 3}) {
      const Reach r = find_reach(net, id);
      EXPECT_EQ(a.levelpath[r] == a.levelpath[four], id == c.continues) << c.name << " reach " << id;
    }
  }
}

// Columns with values missing, on random networks against the plain
// restatement: the union sum and the routed sum of the values (0 where
// missing), empty where no value reached.
TEST(Accumulate, AgreesWithTheRestatementOnRandomNetworks) {
  std::mt19937_64 rng(23);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<ref::AttrLink> links;
    const int64_t n = 2 + static_cast<int64_t>(rng() % 30);
    for (int64_t i = 2; i <= n; ++i) {
      links.push_back({i, 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(i - 1)), 0, 709});
      if (rng() % 4 == 0) links.push_back({i, 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(i - 1)), 1, 709});
    }
    if (rng() % 3 == 0) links.push_back({1, n, 0, 709});  // a loop
    Network net;
    build(links, net);
    // Three columns summed in the same pass, each missing at other reaches
    // and with other values, so that a column's sums taking another's
    // values or presence shows.
    constexpr size_t kColumns = 3;
    std::map<int64_t, double> value[kColumns], present[kColumns];
    std::vector<double> column[kColumns];
    for (size_t c = 0; c < kColumns; ++c) {
      column[c].assign(net.slots, NAN);
      for (size_t r = 1; r < net.slots; ++r) {
        const int64_t id = net.ids[r];
        const bool missing = rng() % (c + 2) == 0;
        value[c][id] = missing ? 0 : static_cast<double>(rng() % 17) / 4 - 2;  // negative values too
        present[c][id] = missing ? 0 : 1;
        if (!missing) column[c][r] = value[c][id];
      }
    }
    AttributeInputs in;
    in.accumulate = {column[0].data(), column[1].data(), column[2].data()};
    NetworkAttributes a;
    compute_attributes(net, in, a);
    ASSERT_EQ(a.accumulated_total.size(), kColumns);
    ASSERT_EQ(a.accumulated_routed.size(), kColumns);
    for (size_t c = 0; c < kColumns; ++c) {
      const auto sums = ref::attributes(links, value[c], value[c]);
      const auto reach = ref::attributes(links, present[c], present[c]);
      for (const auto &[id, want] : sums) {
        const Reach r = find_reach(net, id);
        const std::string at = "trial " + std::to_string(trial) + " column " + std::to_string(c) + " reach " +
                               std::to_string(id);
        const double total = reach.at(id).arbolate > 0 ? want.total_area : NAN;
        const double routed = reach.at(id).routed_area > 0 ? want.routed_area : NAN;
        EXPECT_EQ(std::isnan(a.accumulated_total[c][r]), std::isnan(total)) << at;
        if (!std::isnan(total)) {
          EXPECT_EQ(a.accumulated_total[c][r], total) << at;
        }
        EXPECT_EQ(std::isnan(a.accumulated_routed[c][r]), std::isnan(routed)) << at;
        if (!std::isnan(routed)) {
          EXPECT_EQ(a.accumulated_routed[c][r], routed) << at;
        }
      }
    }
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
