// The children rows of the forest of main-path choices: counted and filled
// with atomic steps on the threads, then each row of two or more sorted, so
// that the rows are the same whatever the threads.
#include <algorithm>
#include <atomic>

#include "attributes/forest.h"
#include "attributes/running_sums.h"

void build_forest_rows(int workers, Forest &f) {
  const size_t slots = f.parent.size();
  const size_t slices = (slots + kForestSlice - 1) / kForestSlice;
  auto slice = [&](size_t k, size_t &lo, size_t &hi) {
    lo = std::max<size_t>(1, k * kForestSlice), hi = std::min(slots, (k + 1) * kForestSlice);
  };
  f.begin = Column<uint32_t>(slots + 1, 0, workers);
  run_parallel(workers, slices, [&](size_t k) {
    size_t lo, hi;
    slice(k, lo, hi);
    for (size_t r = lo; r < hi; ++r)
      if (f.parent[r] != kNoReach)
        std::atomic_ref<uint32_t>(f.begin[f.parent[r] + 1]).fetch_add(1, std::memory_order_relaxed);
  });
  running_sums(f.begin.data(), slots, workers);
  f.child = Column<Reach>(f.begin[slots]);
  {
    Column<uint32_t> at(slots);
    run_parallel(workers, slices, [&](size_t k) {
      std::copy(f.begin.begin() + k * kForestSlice, f.begin.begin() + std::min(slots, (k + 1) * kForestSlice),
                at.begin() + k * kForestSlice);
    });
    run_parallel(workers, slices, [&](size_t k) {
      size_t lo, hi;
      slice(k, lo, hi);
      for (size_t r = lo; r < hi; ++r)
        if (f.parent[r] != kNoReach)
          f.child[std::atomic_ref<uint32_t>(at[f.parent[r]]).fetch_add(1, std::memory_order_relaxed)] =
              static_cast<Reach>(r);
    });
  }
  run_parallel(workers, slices, [&](size_t k) {
    size_t lo, hi;
    slice(k, lo, hi);
    for (size_t r = lo; r < hi; ++r)
      if (f.count(static_cast<Reach>(r)) > 1)
        std::sort(f.child.begin() + f.begin[r], f.child.begin() + f.begin[r + 1]);
  });
}
