// The forest of main-path choices (each reach's parent the reach its main
// path goes down to) and the two walks over it on the threads: from the
// leaves down to the roots, and from the roots up. Internal to
// src/attributes.
#ifndef MARVOT_ATTRIBUTES_FOREST_H_
#define MARVOT_ATTRIBUTES_FOREST_H_

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "attributes/column.h"
#include "attributes/shared_walk.h"
#include "base/bits.h"
#include "base/cancel.h"
#include "core/network.h"
#include "platform/platform.h"

// The parents and the children rows: the children of reach r are
// child[begin[r]] to child[begin[r + 1] - 1], ascending. Reach 0 is in no
// walk.
struct Forest {
  Column<Reach> parent;    // per dense reach; kNoReach at a root
  Column<uint32_t> begin;  // slots + 1
  Column<Reach> child;
  uint32_t count(Reach r) const { return begin[r + 1] - begin[r]; }
};

// Fills the children rows of `f` from f.parent, on up to `workers` threads.
// Throws std::bad_alloc.
void build_forest_rows(int workers, Forest &f);

// Reaches a task of a forest walk scans for its leaves or roots.
constexpr size_t kForestSlice = size_t{1} << 14;

// Calls visit(r) for every reach r from 1 up, each after visit of all its
// children, on up to `workers` threads. Every leaf starts a walk down its
// parents, and the walk goes on through a parent only when it brought the
// last of that parent's children: a river's reaches are taken in their
// order down by whichever thread comes last to each confluence, with no
// thread ever waiting. Looks at `cancel` between slices.
template <class F>
void forest_up(const Forest &f, int workers, const CancelWatch &cancel, F &&visit) {
  const size_t slots = f.parent.size();
  auto pending = uninitialized_array<uint32_t>(slots);
  const size_t slices = (slots + kForestSlice - 1) / kForestSlice;
  run_parallel(workers, slices, [&](size_t k) {
    for (size_t r = k * kForestSlice; r < std::min(slots, (k + 1) * kForestSlice); ++r)
      pending[r] = f.count(static_cast<Reach>(r));
  });
  run_parallel(workers, slices, [&](size_t k) {
    stop_if_cancelled(cancel);
    for (size_t r = std::max<size_t>(1, k * kForestSlice); r < std::min(slots, (k + 1) * kForestSlice); ++r) {
      if (f.count(static_cast<Reach>(r)) != 0) continue;
      Reach x = static_cast<Reach>(r);
      for (;;) {
        // The parent's lines asked for first, so that they come in while
        // this reach is visited.
        const Reach p = f.parent[x];
        if (p != kNoReach) prefetch_for_write(&pending[p]), prefetch(&f.begin[p]), prefetch(&f.parent[p]);
        visit(x);
        // The release publishes what visit wrote; the last child's acquire
        // sees what every child wrote.
        if (p == kNoReach || std::atomic_ref<uint32_t>(pending[p]).fetch_sub(1, std::memory_order_acq_rel) != 1) break;
        x = p;
      }
    }
  });
}

// Calls visit(r, given) for every reach r from 1 up, each after visit of
// its parent, on up to `workers` threads: `given` is root(r) at a root,
// and otherwise what hand(parent, its given, r) made as the parent was
// visited, so that a reach reads nothing of its parent's from memory. The
// threads share the subtrees (shared_walk). Looks at `cancel` between
// slices. Throws what the calls throw, once every thread is done.
template <class P, class Root, class Visit, class Hand>
void forest_down(const Forest &f, int workers, const CancelWatch &cancel, Root &&root, Visit &&visit, Hand &&hand) {
  using Entry = std::pair<Reach, P>;
  const size_t slots = f.parent.size();
  shared_walk<Entry>(
      workers, cancel, (slots + kForestSlice - 1) / kForestSlice,
      [&](size_t k, std::vector<Entry> &stack) {
        // The roots of the slice last first, so that the first is walked first.
        for (size_t r = std::min(slots, (k + 1) * kForestSlice); r-- > std::max<size_t>(1, k * kForestSlice);)
          if (f.parent[r] == kNoReach) stack.push_back({static_cast<Reach>(r), root(static_cast<Reach>(r))});
      },
      [&](const Entry &e, std::vector<Entry> &stack) {
        const Reach x = e.first;
        visit(x, e.second);
        for (uint32_t p = f.begin[x + 1]; p-- > f.begin[x];) stack.push_back({f.child[p], hand(x, e.second, f.child[p])});
      });
}

#endif  // MARVOT_ATTRIBUTES_FOREST_H_
