// Sorting the reader's large vectors on the threads a load may use: the
// reaches and links of a large source are sorted several times over, and
// one thread spends most of a read doing it.
#ifndef MARVOT_NATIVE_SORTING_H_
#define MARVOT_NATIVE_SORTING_H_

#include <algorithm>
#include <vector>

#include "platform/platform.h"

// Below this many elements one thread sorts faster than several.
constexpr size_t kParallelSortAbove = 1 << 16;

// Sorts `v` ascending, as std::sort does: pieces sorted on the threads,
// then merged pairwise, on the threads too. Throws std::bad_alloc.
template <class T>
void parallel_sort(std::vector<T> &v) {
  const int workers = worker_count();
  if (workers <= 1 || v.size() < kParallelSortAbove) {
    std::sort(v.begin(), v.end());
    return;
  }
  size_t pieces = 1;
  while (pieces < static_cast<size_t>(workers)) pieces *= 2;
  std::vector<size_t> bounds(pieces + 1);
  for (size_t i = 0; i <= pieces; ++i) bounds[i] = v.size() * i / pieces;
  const auto at = [](std::vector<T> &of, size_t i) { return of.data() + i; };
  run_parallel(workers, pieces, [&](size_t i) { std::sort(at(v, bounds[i]), at(v, bounds[i + 1])); });
  std::vector<T> other(v.size());
  std::vector<T> *from = &v, *to = &other;
  for (size_t width = 1; width < pieces; width *= 2) {
    run_parallel(workers, pieces / (2 * width), [&](size_t m) {
      const size_t a = bounds[2 * width * m], b = bounds[2 * width * m + width],
                   c = bounds[2 * width * (m + 1)];
      std::merge(at(*from, a), at(*from, b), at(*from, b), at(*from, c), at(*to, a));
    });
    std::swap(from, to);
  }
  if (from != &v) v.swap(other);
}

#endif  // MARVOT_NATIVE_SORTING_H_
