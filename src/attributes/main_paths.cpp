// Everything that follows one link a reach: each reach's main-path choice
// makes a forest whose roots are the outlets, once every loop of choices is
// cut at its reach of smallest id (that reach ends the main path of all the
// reaches above it, as an outlet does). Walked from the roots up for the
// terminal, the path length and the level paths, and back down for the
// routed area.
#include <algorithm>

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

}  // namespace

void main_paths(const Network &net, const NodeGraph &g, const double *length, const double *area,
                const std::vector<double> &arbolate, MainPaths &out) {
  const size_t slots = g.main_down.size();
  const std::vector<Reach> parent = forest_parents(net, g);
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
  std::vector<Reach> order;
  order.reserve(slots);
  for (size_t r = 1; r < slots; ++r)
    if (parent[r] == kNoReach) order.push_back(static_cast<Reach>(r));
  for (size_t i = 0; i < order.size(); ++i)
    for (uint32_t p = begin[order[i]]; p < begin[order[i] + 1]; ++p) order.push_back(child[p]);

  // The reach above each reach that continues its level path: the greatest
  // arbolate sum, sums within one part in 10^9 taken as equal (the same
  // reaches summed in another order differ in their last bits), then the
  // smaller id.
  std::vector<Reach> continues(slots, kNoReach);
  for (size_t r = 1; r < slots; ++r) {
    if (begin[r] == begin[r + 1]) continue;
    double best = -1;
    for (uint32_t p = begin[r]; p < begin[r + 1]; ++p) best = std::max(best, arbolate[child[p]]);
    Reach pick = kNoReach;
    for (uint32_t p = begin[r]; p < begin[r + 1]; ++p) {
      const Reach c = child[p];
      if (arbolate[c] >= best * (1.0 - 1e-9) && (pick == kNoReach || net.ids[c] < net.ids[pick])) pick = c;
    }
    continues[r] = pick;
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
  if (area == nullptr) return;
  // Own area plus what the reaches above route here by their main links;
  // a minor branch so starts again from its own area and its tributaries.
  out.routed_area.assign(area, area + slots);
  out.routed_area[0] = 0;
  for (size_t i = order.size(); i-- > 0;) {
    const Reach r = order[i];
    if (parent[r] != kNoReach) out.routed_area[parent[r]] += out.routed_area[r];
  }
}
