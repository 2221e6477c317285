// Everything that follows one link a reach: each reach's main-path choice
// makes a forest whose roots are the outlets, once every loop of choices is
// cut at its reach of smallest id (that reach ends the main path of all the
// reaches above it, as an outlet does). Walked from the roots up for the
// terminal, the path length and the level paths, and back down for the
// routed sums.
#include <algorithm>
#include <cstddef>
#include <cmath>

#include "attributes/attribute_passes.h"

namespace {

// Cuts every loop of main-path choices at its reach of smallest id; returns
// each reach's parent in the forest, kNoReach at a root.
std::vector<Reach> forest_parents(const Network &net, const NodeGraph &g) {
  const size_t slots = g.main_down.size();
  std::vector<Reach> parent(g.main_down);
  std::vector<uint8_t> state(slots, 0);  // 0 unseen, 1 on the walk, 2 settled
  std::vector<Reach> walk;
  for (size_t start = 1; start < slots; ++start) {
    walk.clear();
    Reach r = static_cast<Reach>(start);
    while (r != kNoReach && state[r] == 0) {
      state[r] = 1;
      walk.push_back(r);
      r = parent[r];
    }
    if (r != kNoReach && state[r] == 1) {  // the walk came back to r: a loop
      Reach cut = r;
      for (size_t k = walk.size(); k-- > 0 && walk[k] != r;)
        if (net.ids[walk[k]] < net.ids[cut]) cut = walk[k];
      parent[cut] = kNoReach;
    }
    for (Reach w : walk) state[w] = 2;
  }
  return parent;
}

// Keeps those of `pick` whose `weight` is greatest, weights within one part
// in 10^9 taken as equal; a NaN weight is none, below every weight. Keeps
// all when none has a weight.
void keep_heaviest(std::vector<Reach> &pick, const double *weight) {
  double best = -INFINITY;
  bool any = false;
  for (Reach c : pick)
    if (!std::isnan(weight[c])) best = any ? std::max(best, weight[c]) : weight[c], any = true;
  if (!any) return;
  const double floor = best - std::fabs(best) * 1e-9;
  std::erase_if(pick, [&](Reach c) { return std::isnan(weight[c]) || weight[c] < floor; });
}

}  // namespace

void routed_sums(const MainPaths &paths, const double *value, std::vector<double> &out) {
  const size_t slots = paths.parent.size();
  out.assign(value, value + slots);
  if (slots > 0) out[0] = 0;
  for (size_t i = paths.order.size(); i-- > 0;) {
    const Reach r = paths.order[i];
    if (paths.parent[r] != kNoReach) out[paths.parent[r]] += out[r];
  }
}

void main_paths(const Network &net, const NodeGraph &g, const double *length, const double *area,
                const std::vector<double> &arbolate, const LevelPathChoice &choice, MainPaths &out) {
  const size_t slots = g.main_down.size();
  out.parent = forest_parents(net, g);
  const std::vector<Reach> &parent = out.parent;
  // Children by parent, and the order from the roots up.
  std::vector<uint32_t> begin(slots + 1, 0);
  for (size_t r = 1; r < slots; ++r)
    if (parent[r] != kNoReach) ++begin[parent[r] + 1];
  for (size_t r = 0; r < slots; ++r) begin[r + 1] += begin[r];
  std::vector<Reach> child(begin[slots]);
  {
    std::vector<uint32_t> at(begin.begin(), begin.end() - 1);
    for (size_t r = 1; r < slots; ++r)
      if (parent[r] != kNoReach) child[at[parent[r]]++] = static_cast<Reach>(r);
  }
  std::vector<Reach> &order = out.order;
  order.clear();
  order.reserve(slots);
  for (size_t r = 1; r < slots; ++r)
    if (parent[r] == kNoReach) order.push_back(static_cast<Reach>(r));
  for (size_t i = 0; i < order.size(); ++i)
    for (uint32_t p = begin[order[i]]; p < begin[order[i] + 1]; ++p) order.push_back(child[p]);

  // The weight that decides after the name.
  std::vector<double> routed;
  const double *weight = nullptr;
  if (choice.weight == LevelPathWeight::kRouted) {
    if (length != nullptr) {
      routed_sums(out, length, routed);
    } else {
      const std::vector<double> ones(slots, 1.0);
      routed_sums(out, ones.data(), routed);
    }
    weight = routed.data();
  } else if (choice.weight == LevelPathWeight::kGiven) {
    weight = choice.given;
  }

  // The reach above each reach that continues its level path.
  std::vector<Reach> continues(slots, kNoReach);
  std::vector<Reach> pick;
  for (size_t r = 1; r < slots; ++r) {
    if (begin[r] == begin[r + 1]) continue;
    if (begin[r + 1] - begin[r] == 1) {  // most reaches: one reach above, nothing to choose
      continues[r] = child[begin[r]];
      continue;
    }
    pick.assign(child.begin() + static_cast<std::ptrdiff_t>(begin[r]),
                child.begin() + static_cast<std::ptrdiff_t>(begin[r + 1]));
    if (choice.name != nullptr && choice.name[r] != 0 && pick.size() > 1) {
      const uint32_t own = choice.name[r];
      if (std::any_of(pick.begin(), pick.end(), [&](Reach c) { return choice.name[c] == own; }))
        std::erase_if(pick, [&](Reach c) { return choice.name[c] != own; });
    }
    if (weight != nullptr && pick.size() > 1) keep_heaviest(pick, weight);
    if (pick.size() > 1) keep_heaviest(pick, arbolate.data());
    continues[r] = *std::min_element(pick.begin(), pick.end(),
                                     [&](Reach a, Reach b) { return net.ids[a] < net.ids[b]; });
  }

  out.terminal.assign(slots, 0);
  out.pathlength.assign(slots, 0);
  out.lowest.assign(slots, 0);
  for (const Reach r : order) {
    const Reach p = parent[r];
    if (p == kNoReach) {
      out.terminal[r] = r;
      out.lowest[r] = r;
      continue;
    }
    out.terminal[r] = out.terminal[p];
    out.pathlength[r] = out.pathlength[p] + (length != nullptr ? length[p] : 1.0);
    out.lowest[r] = continues[p] == r ? out.lowest[p] : r;
  }
  out.routed_area.clear();
  // Own area plus what the reaches above route here by their main links;
  // a minor branch so starts again from its own area and its tributaries.
  if (area != nullptr) routed_sums(out, area, out.routed_area);
}
