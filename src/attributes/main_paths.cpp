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
#include "attributes/forest.h"
#include "platform/platform.h"

namespace {

// Cuts every loop of main-path choices at its reach of smallest id, into
// f.parent (kNoReach at a root). A loop of choices follows links, so it lies
// within one loop of the graph: only those reaches are walked.
void forest_parents(const Network &net, const NodeGraph &g, int workers, Forest &f) {
  const size_t slots = g.main_down.size();
  f.parent = Column<Reach>(slots);
  run_parallel(workers, (slots + kForestSlice - 1) / kForestSlice, [&](size_t k) {
    std::copy(g.main_down.begin() + k * kForestSlice, g.main_down.begin() + std::min(slots, (k + 1) * kForestSlice),
              f.parent.begin() + k * kForestSlice);
  });
  if (slots > 0) f.parent[0] = kNoReach;
  if (g.loops.empty()) return;
  std::vector<uint8_t> state(slots, 0);  // 0 unseen, 1 on the walk, 2 settled
  std::vector<Reach> walk;
  for (const std::vector<Reach> &loop : g.loops) {
    const Reach node = loop.front();
    for (const Reach start : loop) {
      walk.clear();
      Reach r = start;
      while (r != kNoReach && g.node_of[r] == node && state[r] == 0) {
        state[r] = 1;
        walk.push_back(r);
        r = f.parent[r];
      }
      if (r != kNoReach && g.node_of[r] == node && state[r] == 1) {  // the walk came back to r: a loop
        Reach cut = r;
        for (size_t k = walk.size(); k-- > 0 && walk[k] != r;)
          if (net.ids[walk[k]] < net.ids[cut]) cut = walk[k];
        f.parent[cut] = kNoReach;
      }
      for (Reach w : walk) state[w] = 2;
    }
  }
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

void routed_sums(const Forest &forest, const double *value, int workers, const CancelWatch &cancel,
                 std::vector<double> &out) {
  const size_t slots = forest.parent.size();
  out.resize(slots);
  if (slots > 0) out[0] = 0;
  // The children added from the last to the first, each once its own sum
  // is whole: the same sums, to the bit, whatever the threads.
  forest_up(forest, workers, cancel, [&](Reach x) {
    double sum = value[x];
    for (uint32_t p = forest.begin[x + 1]; p-- > forest.begin[x];) sum += out[forest.child[p]];
    out[x] = sum;
  });
}

void main_paths(const Network &net, const NodeGraph &g, const double *length, const double *area,
                const std::vector<double> &arbolate, const LevelPathChoice &choice, int workers,
                const CancelWatch &cancel, MainPaths &out) {
  const size_t slots = g.main_down.size();
  Forest &forest = out.forest;
  forest_parents(net, g, workers, forest);
  build_forest_rows(workers, forest);
  const Column<uint32_t> &begin = forest.begin;
  const Column<Reach> &child = forest.child;

  // The weight that decides after the name.
  std::vector<double> routed;
  const double *weight = nullptr;
  if (choice.weight == LevelPathWeight::kRouted) {
    if (length != nullptr) {
      routed_sums(forest, length, workers, cancel, routed);
    } else {
      const std::vector<double> ones(slots, 1.0);
      routed_sums(forest, ones.data(), workers, cancel, routed);
    }
    weight = routed.data();
  } else if (choice.weight == LevelPathWeight::kGiven) {
    weight = choice.given;
  }

  // The reach above each reach that continues its level path: each reach
  // chooses among its own children alone, so in slices on the threads.
  Column<Reach> continues(slots, kNoReach, workers);
  run_parallel(workers, (slots + kForestSlice - 1) / kForestSlice, [&](size_t k) {
    std::vector<Reach> pick;
    for (size_t r = std::max<size_t>(1, k * kForestSlice); r < std::min(slots, (k + 1) * kForestSlice); ++r) {
      if (begin[r] == begin[r + 1]) continue;
      if (begin[r + 1] - begin[r] == 1) {  // most reaches: one reach above, nothing to choose
        continues[r] = child[begin[r]];
        continue;
      }
      pick.assign(child.begin() + begin[r], child.begin() + begin[r + 1]);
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
  });
  routed = {};

  // A vector is filled on one thread as it is made: both at once.
  run_parallel(workers, 2, [&](size_t k) {
    if (k == 0) out.terminal.assign(slots, 0);
    else out.pathlength.assign(slots, 0);
  });
  out.lowest = Column<Reach>(slots, 0, workers);
  // What a reach's parent hands it: its terminal, the lowest reach of its
  // level path, and its path length.
  struct Down {
    Reach terminal, lowest;
    double pathlength;
  };
  forest_down<Down>(
      forest, workers, cancel, [](Reach r) { return Down{r, r, 0}; },
      [&](Reach r, const Down &d) {
        out.terminal[r] = d.terminal;
        out.lowest[r] = d.lowest;
        out.pathlength[r] = d.pathlength;
      },
      [&](Reach p, const Down &d, Reach r) {
        return Down{d.terminal, continues[p] == r ? d.lowest : r, d.pathlength + (length != nullptr ? length[p] : 1.0)};
      });
  out.routed_area.clear();
  // Own area plus what the reaches above route here by their main links;
  // a minor branch so starts again from its own area and its tributaries.
  if (area != nullptr) routed_sums(forest, area, workers, cancel, out.routed_area);
}
