// Counts turned into running sums on the threads, for the rows of links
// and of children. Internal to src/attributes.
#ifndef MARVOT_ATTRIBUTES_RUNNING_SUMS_H_
#define MARVOT_ATTRIBUTES_RUNNING_SUMS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

// v[i] += v[i - 1] for i from 1 to n, in order, as if on one thread: each
// block of the threads sums its counts, and then adds the sums of the
// blocks before it to its own. The sums must fit in 32 bits.
inline void running_sums(uint32_t *v, size_t n, int workers) {
  constexpr size_t kLeast = size_t{1} << 16;  // counts a block takes at least
  const size_t blocks = std::max<size_t>(1, std::min(static_cast<size_t>(std::max(1, workers)) * 4, n / kLeast));
  auto block = [&](size_t b, size_t &lo, size_t &hi) { lo = 1 + n * b / blocks, hi = 1 + n * (b + 1) / blocks; };
  std::vector<uint32_t> before(blocks + 1, 0);
  run_parallel(workers, blocks, [&](size_t b) {
    size_t lo, hi;
    block(b, lo, hi);
    uint32_t sum = 0;
    for (size_t i = lo; i < hi; ++i) sum += v[i];
    before[b + 1] = sum;
  });
  before[0] = v[0];
  for (size_t b = 0; b < blocks; ++b) before[b + 1] += before[b];
  run_parallel(workers, blocks, [&](size_t b) {
    size_t lo, hi;
    block(b, lo, hi);
    uint32_t sum = before[b];
    for (size_t i = lo; i < hi; ++i) v[i] = sum += v[i];
  });
}

#endif  // MARVOT_ATTRIBUTES_RUNNING_SUMS_H_
