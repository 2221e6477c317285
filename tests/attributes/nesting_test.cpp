// The nesting of sites against a plain restatement on random networks
// (braids, divergences, loops), and a small network named for each rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "attribute_reference.h"
#include "test_network.h"
#include "attributes/nesting.h"

namespace {

void build(const std::vector<ref::AttrLink> &links, Network &net) {
  build_test_network(ref::flow_text(links), net);
}

struct Nested {
  int64_t level, downstream;  // 0: none
  bool operator==(const Nested &) const = default;
};

void PrintTo(const Nested &n, std::ostream *os) { *os << "level " << n.level << ", down " << n.downstream; }

// The rules said plainly: the sites directly upstream of a site are found
// by searching up every followed link, stopping at each site met (not at
// one on the site's own loop); the downstream site by walking the main
// path, which ends, in a loop, at the loop's smallest id.
std::map<int64_t, Nested> restated(const std::vector<ref::AttrLink> &links, const std::set<int64_t> &sites) {
  auto followed = [](const ref::AttrLink &l) {
    return (l.code == 709 || l.code == 714) && l.from != 0 && l.to != 0 && l.from != l.to;
  };
  std::map<int64_t, std::set<int64_t>> up;
  std::map<int64_t, int64_t> main_down;
  std::map<int64_t, std::pair<int, int64_t>> best;
  for (const ref::AttrLink &l : links) {
    if (!followed(l)) continue;
    up[l.to].insert(l.from);
    const std::pair<int, int64_t> key = {l.code == 714 || l.level == 0 ? 0 : 1, l.to};
    if (!best.count(l.from) || key < best[l.from]) best[l.from] = key, main_down[l.from] = l.to;
  }
  auto upstream_of = [&](int64_t r) {
    std::set<int64_t> seen = {r};
    std::vector<int64_t> todo = {r};
    while (!todo.empty()) {
      const int64_t x = todo.back();
      todo.pop_back();
      for (int64_t u : up[x])
        if (seen.insert(u).second) todo.push_back(u);
    }
    return seen;
  };
  std::map<int64_t, std::set<int64_t>> above;
  for (int64_t s : sites) above[s] = upstream_of(s);
  auto same_loop = [&](int64_t a, int64_t b) { return above[a].count(b) && above[b].count(a); };
  std::map<int64_t, std::set<int64_t>> direct;
  for (int64_t s : sites) {
    std::set<int64_t> seen = {s};
    std::vector<int64_t> todo = {s};
    while (!todo.empty()) {
      const int64_t x = todo.back();
      todo.pop_back();
      for (int64_t u : up[x]) {
        if (!seen.insert(u).second) continue;
        if (sites.count(u) && !same_loop(u, s)) direct[s].insert(u);
        else todo.push_back(u);
      }
    }
  }
  std::map<int64_t, Nested> out;
  std::function<int64_t(int64_t)> level = [&](int64_t s) -> int64_t {
    if (out[s].level != 0) return out[s].level;
    int64_t most = 0;
    for (int64_t d : direct[s]) most = std::max(most, level(d));
    return out[s].level = most + 1;
  };
  for (int64_t s : sites) {
    level(s);
    std::vector<int64_t> path = {s};
    while (main_down.count(path.back())) {
      const int64_t next = main_down[path.back()];
      const auto again = std::find(path.begin(), path.end(), next);
      if (again != path.end()) {
        const int64_t cut = *std::min_element(again, path.end());
        path.erase(std::find(path.begin(), path.end(), cut) + 1, path.end());
        break;
      }
      path.push_back(next);
    }
    for (size_t i = 1; i < path.size() && out[s].downstream == 0; ++i)
      if (sites.count(path[i])) out[s].downstream = path[i];
  }
  return out;
}

std::map<int64_t, Nested> computed(const Network &net, const std::set<int64_t> &sites) {
  std::vector<Reach> dense;
  for (int64_t id : sites) dense.push_back(find_reach(net, id));
  std::vector<SiteNesting> nesting;
  site_nesting(net, dense, 2, nesting);
  std::map<int64_t, Nested> out;
  for (const SiteNesting &n : nesting)
    out[net.ids[n.site]] = {n.level, n.downstream == kNoReach ? 0 : net.ids[n.downstream]};
  return out;
}

TEST(Nesting, AgreesWithTheRestatementOnRandomNetworks) {
  std::mt19937_64 rng(31);
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<ref::AttrLink> links;
    const int64_t n = 2 + static_cast<int64_t>(rng() % 40);
    for (int64_t i = 2; i <= n; ++i) {
      if (rng() % 12 == 0) continue;  // another outlet
      links.push_back({i, 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(i - 1)), 0, 709});
      if (rng() % 5 == 0)
        links.push_back({i, 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(i - 1)),
                         rng() % 2 == 0 ? 1 : 0, 709});
    }
    if (rng() % 3 == 0) links.push_back({1 + static_cast<int64_t>(rng() % 5), n, 0, 709});  // a loop
    if (links.empty()) links.push_back({2, 1, 0, 709});
    Network net;
    build(links, net);
    std::set<int64_t> sites;
    for (size_t r = 1; r < net.slots; ++r)
      if (rng() % 3 == 0) sites.insert(net.ids[r]);
    if (sites.empty()) sites.insert(net.ids[1]);
    EXPECT_EQ(computed(net, sites), restated(links, sites)) << "trial " << trial;
    if (::testing::Test::HasFailure()) break;
  }
}

// Each rule on a small network: 1 and 2 join at 3, which flows to 4 and
// on to 6 by its main path; 3 also parts to 5 by a minor link, which
// joins 6 too; 7 and 8 loop, and 9 flows into the loop.
TEST(Nesting, EachRule) {
  const std::vector<ref::AttrLink> links = {{1, 3, 0, 709}, {2, 3, 0, 709}, {3, 4, 0, 709}, {3, 5, 1, 709},
                                            {4, 6, 0, 709}, {5, 6, 0, 709}, {9, 7, 0, 709}, {7, 8, 0, 709},
                                            {8, 7, 0, 709}};
  Network net;
  build(links, net);
  struct Case {
    const char *name;
    std::set<int64_t> sites;
    std::map<int64_t, Nested> want;
  };
  const std::vector<Case> cases = {
      {"a confluence takes the deeper side, plus one", {1, 3, 6}, {{1, {1, 3}}, {3, {2, 6}}, {6, {3, 0}}}},
      // 4 hides 1 and 2 on its own path; 6 meets them again by the minor branch.
      {"a site hides the sites above it on its path", {1, 2, 4, 6}, {{1, {1, 4}}, {2, {1, 4}}, {4, {2, 6}}, {6, {3, 0}}}},
      {"a site hides the sites above it", {1, 2, 3, 6}, {{1, {1, 3}}, {2, {1, 3}}, {3, {2, 6}}, {6, {3, 0}}}},
      {"the minor branch counts going up, not going down", {1, 5, 6}, {{1, {1, 6}}, {5, {2, 6}}, {6, {3, 0}}}},
      {"the sites of a loop share a level", {7, 8, 9}, {{7, {2, 0}}, {8, {2, 7}}, {9, {1, 7}}}},
      {"one site alone", {6}, {{6, {1, 0}}}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(computed(net, c.sites), c.want) << c.name;
    EXPECT_EQ(restated(links, c.sites), c.want) << c.name;
  }
}

}  // namespace
