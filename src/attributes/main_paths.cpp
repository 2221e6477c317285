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
// f.parent (kNoReach at a root), which takes over g.main_down. A loop of
// choices follows links, so it lies within one loop of the graph: only those
// reaches are walked.
void forest_parents(const Network &net, NodeGraph &g, Forest &f) {
  const size_t slots = g.main_down.size();
  f.parent = std::move(g.main_down);
  g.main_down = {};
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

// Narrows `keep` (a test of a reach) to those of the reaches b .. e - 1
// that it keeps whose `weight` is greatest, weights within one part in
// 10^9 taken as equal; a NaN weight is none, below every weight. Keeps all
// that `keep` keeps when none of them has a weight.
template <class Keep>
auto heaviest(const Reach *b, const Reach *e, const double *weight, Keep keep) {
  double best = -INFINITY;
  bool any = false;
  for (const Reach *c = b; c != e; ++c)
    if (keep(*c) && !std::isnan(weight[*c])) best = any ? std::max(best, weight[*c]) : weight[*c], any = true;
  const double floor = best - std::fabs(best) * 1e-9;
  return [=](Reach c) { return keep(c) && (!any || (!std::isnan(weight[c]) && weight[c] >= floor)); };
}

// Of the children b .. e - 1 of reach x (two or more), the one that
// continues x's level path: those of x's own name, then the heaviest by
// `weight` (null: none), then by `arbolate`, then the smaller id.
Reach continuing_child(const Network &net, Reach x, const Reach *b, const Reach *e, const LevelPathChoice &choice,
                       const double *weight, const double *arbolate) {
  const uint32_t own = choice.name != nullptr ? choice.name[x] : 0;
  const bool by_name = own != 0 && std::any_of(b, e, [&](Reach c) { return choice.name[c] == own; });
  const auto named = [&](Reach c) { return !by_name || choice.name[c] == own; };
  const auto smallest_id = [&](auto keep) {
    Reach pick = kNoReach;
    for (const Reach *c = b; c != e; ++c)
      if (keep(*c) && (pick == kNoReach || net.ids[*c] < net.ids[pick])) pick = *c;
    return pick;
  };
  if (weight == nullptr) return smallest_id(heaviest(b, e, arbolate, named));
  return smallest_id(heaviest(b, e, arbolate, heaviest(b, e, weight, named)));
}

}  // namespace

void main_paths(const Network &net, NodeGraph &g, const double *length, const double *area,
                const Column<double> &arbolate, const uint32_t *hydroseq, const LevelPathChoice &choice, int workers,
                const CancelWatch &cancel, MainPaths &out) {
  const size_t slots = g.main_down.size();
  Forest &forest = out.forest;
  forest_parents(net, g, forest);
  build_forest_rows(workers, forest);
  const Column<uint32_t> &begin = forest.begin;
  const Column<Reach> &child = forest.child;

  // One walk from the leaves down gives the routed sums (of the lengths
  // where they decide the level paths, and of the areas) and the reach
  // above each reach that continues its level path, since a reach chooses
  // among its own children alone, whose routed sums are whole by then.
  // Each sum adds the children from the last to the first, as the
  // accumulated columns' routed sums do: the same bits whatever the threads.
  const bool routed_weight = choice.weight == LevelPathWeight::kRouted;
  // Every reach from 1 up is visited, so the sums' pages are first
  // touched by the walk's threads.
  Column<double> routed(routed_weight ? slots : 0);
  out.routed_area = Column<double>(area != nullptr ? slots : 0);
  const double *weight = routed_weight ? routed.data() : choice.weight == LevelPathWeight::kGiven ? choice.given : nullptr;
  Column<Reach> continues(slots);
  if (slots > 0) continues[0] = kNoReach;
  if (!routed.empty()) routed[0] = 0;
  if (!out.routed_area.empty()) out.routed_area[0] = 0;
  forest_up(forest, workers, cancel, [&](Reach x) {
    const uint32_t first = begin[x], last = begin[x + 1];
    if (routed_weight) {
      double sum = length != nullptr ? length[x] : 1.0;
      for (uint32_t p = last; p-- > first;) sum += routed[child[p]];
      routed[x] = sum;
    }
    if (area != nullptr) {
      double sum = area[x];
      for (uint32_t p = last; p-- > first;) sum += out.routed_area[child[p]];
      out.routed_area[x] = sum;
    }
    if (last - first <= 1) {  // most reaches: one reach above or none, nothing to choose
      continues[x] = last == first ? kNoReach : child[first];
      return;
    }
    continues[x] = continuing_child(net, x, child.begin() + first, child.begin() + last, choice, weight, arbolate.data());
  });
  routed = {};

  // The walk sets every reach from 1 up.
  out.terminal = Column<Reach>(slots);
  out.pathlength = Column<double>(slots);
  out.levelpath = Column<uint32_t>(hydroseq != nullptr ? slots : 0);
  if (slots > 0) out.terminal[0] = 0, out.pathlength[0] = 0;
  if (!out.levelpath.empty()) out.levelpath[0] = 0;
  // What a reach's parent hands it: its terminal, the hydroseq of its level
  // path's lowest reach, and its path length. A level path that starts
  // reads its lowest reach's hydroseq there, so no reach is looked up again.
  struct Down {
    Reach terminal;
    uint32_t levelpath;
    double pathlength;
  };
  const auto starts = [&](Reach r) { return hydroseq != nullptr ? hydroseq[r] : 0u; };
  forest_down<Down>(
      forest, workers, cancel, [&](Reach r) { return Down{r, starts(r), 0}; },
      [&](Reach r, const Down &d) {
        out.terminal[r] = d.terminal;
        if (hydroseq != nullptr) out.levelpath[r] = d.levelpath;
        out.pathlength[r] = d.pathlength;
      },
      [&](Reach p, const Down &d, Reach r) {
        return Down{d.terminal, continues[p] == r ? d.levelpath : starts(r),
                    d.pathlength + (length != nullptr ? length[p] : 1.0)};
      });
}
