// The passes from the headwaters down without waiting for levels: a node is
// taken as soon as every node above it is done, by the thread that finished
// the last of them, so that the threads run down the rivers side by side
// however thin the levels are. Internal to src/attributes.
#ifndef MARVOT_ATTRIBUTES_DAG_WALK_H_
#define MARVOT_ATTRIBUTES_DAG_WALK_H_

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "attributes/attribute_graph.h"
#include "base/cancel.h"
#include "platform/platform.h"

// Places a task of a walk scans for its headwaters.
constexpr size_t kDagSlice = size_t{1} << 13;

// The tasks of walk_down: one per slice of the places.
inline size_t dag_tasks(const NodeGraph &g) { return (g.order.size() + kDagSlice - 1) / kDagSlice; }

// Calls visit(i, task) for every place i of g.order, each after visit of
// every place above it (placed.up_far), on up to `workers` threads; `task`
// (below dag_tasks(g)) names the task that runs it, for state of its own.
// A task starts at the headwaters of its slice of the places and goes on
// down through each node whose last node above it it finished. Looks at
// `cancel` before each task. On one thread, simply the places from the
// last to the first (the top level first). Throws what visit throws.
template <class F>
void walk_down(const NodeGraph &g, const PlacedLinks &placed, int workers, const CancelWatch &cancel, F &&visit) {
  const size_t n = g.order.size(), tasks = dag_tasks(g);
  if (workers <= 1) {  // alone, the order from the top level down is a walk that reads its memory in sequence
    for (size_t i = n; i-- > 0;) {
      if ((n - i) % kDagSlice == 0) stop_if_cancelled(cancel);
      visit(i, size_t{0});
    }
    return;
  }
  // Per place: the nodes above it not yet done, and the place of its one
  // node down. The walk goes down by place alone: going through the node's
  // own links down would cost a miss for each of its number, its links and
  // their places, one after the other, at every step.
  constexpr uint32_t kSeveral = UINT32_MAX;  // none down, or more than one
  struct Step {
    uint32_t pending;
    uint32_t down;
  };
  auto steps = uninitialized_array<Step>(n);
  // Each `down` has one writer: the node itself where it has not one node
  // down, else the node below it, which names itself to those above.
  run_parallel(workers, tasks, [&](size_t k) {
    for (size_t i = k * kDagSlice; i < std::min(n, (k + 1) * kDagSlice); ++i) {
      steps[i].pending = placed.count(i);
      if (placed.down_count[i] != 1) steps[i].down = kSeveral;
      for (uint32_t p = placed.up_begin[i]; p < placed.up_begin[i + 1]; ++p)
        if (placed.down_count[placed.up_far[p]] == 1) steps[placed.up_far[p]].down = static_cast<uint32_t>(i);
    }
  });
  run_parallel(workers, tasks, [&](size_t k) {
    stop_if_cancelled(cancel);
    std::vector<uint32_t> ready;
    // The release publishes what visit wrote; the last one's acquire sees
    // what every node above wrote.
    auto finished_above = [&](uint32_t j) {
      if (std::atomic_ref<uint32_t>(steps[j].pending).fetch_sub(1, std::memory_order_acq_rel) == 1)
        ready.push_back(j);
    };
    for (size_t start = k * kDagSlice; start < std::min(n, (k + 1) * kDagSlice); ++start) {
      if (placed.count(start) != 0) continue;
      ready.push_back(static_cast<uint32_t>(start));
      while (!ready.empty()) {
        const uint32_t i = ready.back();
        ready.pop_back();
        visit(static_cast<size_t>(i), k);
        if (steps[i].down != kSeveral) {
          finished_above(steps[i].down);
          continue;
        }
        const Reach x = g.order[i];
        for (uint32_t q = g.down.begin[x]; q < g.down.begin[x + 1]; ++q) finished_above(placed.place[g.down.far[q]]);
      }
    }
  });
}

#endif  // MARVOT_ATTRIBUTES_DAG_WALK_H_
