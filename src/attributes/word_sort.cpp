// An LSD radix sort: each pass counts one digit in slices on the threads,
// then every slice moves its words in their order to the places that the
// counts give, so each pass is stable and the passes together sort. Only
// the digits in which some words differ are passed over: reach ids of one
// stretch leave most of a 64-bit word alike.
#include <algorithm>
#include <utility>
#include <vector>

#include "attributes/word_sort.h"
#include "platform/platform.h"

namespace {

constexpr int kDigitBits = 11;
constexpr size_t kBuckets = size_t{1} << kDigitBits;
constexpr size_t kSliceWords = size_t{1} << 16;  // the least a slice takes

}  // namespace

void sort_words(std::unique_ptr<uint64_t[]> &words, std::unique_ptr<uint64_t[]> &spare, size_t n, int low_bit,
                int workers) {
  if (n < 2) return;
  const size_t slices = std::max<size_t>(1, std::min(static_cast<size_t>(std::max(1, workers)) * 2, n / kSliceWords));
  auto slice_of = [&](size_t k, size_t &lo, size_t &hi) { lo = n * k / slices, hi = n * (k + 1) / slices; };
  // The bits in which some words differ.
  std::vector<uint64_t> all(slices, ~uint64_t{0}), any(slices, 0);
  run_parallel(workers, slices, [&](size_t k) {
    size_t lo, hi;
    slice_of(k, lo, hi);
    uint64_t a = ~uint64_t{0}, o = 0;
    for (size_t i = lo; i < hi; ++i) a &= words[i], o |= words[i];
    all[k] = a, any[k] = o;
  });
  uint64_t every = ~uint64_t{0}, some = 0;
  for (size_t k = 0; k < slices; ++k) every &= all[k], some |= any[k];
  uint64_t differ = every ^ some;
  differ &= low_bit >= 64 ? 0 : ~uint64_t{0} << low_bit;
  std::vector<size_t> at(slices * kBuckets);
  for (int shift = low_bit; shift < 64; shift += kDigitBits) {
    if (((differ >> shift) & (kBuckets - 1)) == 0) continue;
    const auto digit = [shift](uint64_t w) { return static_cast<size_t>(w >> shift) & (kBuckets - 1); };
    run_parallel(workers, slices, [&](size_t k) {
      size_t lo, hi;
      slice_of(k, lo, hi);
      size_t *count = at.data() + k * kBuckets;
      std::fill(count, count + kBuckets, 0);
      for (size_t i = lo; i < hi; ++i) ++count[digit(words[i])];
    });
    // Each digit's words, slice after slice: a slice's first place of it.
    size_t total = 0;
    for (size_t d = 0; d < kBuckets; ++d)
      for (size_t k = 0; k < slices; ++k) {
        const size_t here = at[k * kBuckets + d];
        at[k * kBuckets + d] = total;
        total += here;
      }
    run_parallel(workers, slices, [&](size_t k) {
      size_t lo, hi;
      slice_of(k, lo, hi);
      size_t *next = at.data() + k * kBuckets;
      for (size_t i = lo; i < hi; ++i) spare[next[digit(words[i])]++] = words[i];
    });
    std::swap(words, spare);
  }
}
