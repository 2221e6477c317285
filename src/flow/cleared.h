// Fresh storage cleared by the threads. Internal to src/flow.
#ifndef MARVOT_FLOW_CLEARED_H_
#define MARVOT_FLOW_CLEARED_H_

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/platform.h"

// `n` elements of 0, cleared by the crew in stretches: the first touch of
// a page costs the system a fault, and faults taken in order, on separate
// stretches by separate threads, cost far less than faults met at random
// (a read there maps a shared zero page, which the next write faults
// again) or one after another on one thread. Throws std::bad_alloc.
template <class T>
std::unique_ptr<T[]> cleared_array(size_t n, WorkerCrew &crew) {
  constexpr size_t kStretch = size_t{1} << 16;
  std::unique_ptr<T[]> block = uninitialized_array<T>(n);
  run_parallel(crew, (n + kStretch - 1) / kStretch, [&](size_t c) {
    const size_t lo = c * kStretch;
    std::memset(&block[lo], 0, (std::min(n, lo + kStretch) - lo) * sizeof(T));
  });
  return block;
}

#endif  // MARVOT_FLOW_CLEARED_H_
