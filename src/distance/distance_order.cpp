// The order of a walk's reaches: by distance, ties by id. A walk that
// settles its reaches as they are reached, not in order of distance, hands
// over a million reaches in no order, and a comparison sort of them would
// cost as much as the walk. Distances lie in a known range, so each is
// given a 32-bit rank of its place in that range, the reaches are sorted
// by rank in three passes of eleven bits, and only reaches of equal rank,
// a few at most, are compared by distance and id.
#include <algorithm>
#include <cmath>

#include "distance/distance_order.h"

namespace {

constexpr int kDigitBits = 11;
constexpr uint32_t kDigits = 1u << kDigitBits;
constexpr uint32_t kInfiniteRank = 0xFFFFFFFFu;

}  // namespace

void order_by_distance(const Network &net, std::vector<ReachDistance> &found, DistanceState &state) {
  const auto before = [&](const ReachDistance &a, const ReachDistance &b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    return net.ids[a.reach] < net.ids[b.reach];
  };
  const size_t n = found.size();
  double largest = 0;  // of the finite distances
  for (const ReachDistance &f : found)
    if (std::isfinite(f.distance)) largest = std::max(largest, f.distance);
  // x * scale rounds the same way for every x, so a larger distance never
  // has a lower rank; infinity ranks above every finite distance.
  const double scale = largest > 0 ? 4294967294.0 / largest : 0;
  if (n < 256 || !std::isfinite(scale)) {
    std::sort(found.begin(), found.end(), before);
    return;
  }
  const auto rank_of = [scale](double d) {
    return std::isinf(d) ? kInfiniteRank : static_cast<uint32_t>(d * scale);
  };
  std::vector<uint32_t> &count = state.bucket;
  count.assign(3 * kDigits, 0);
  for (const ReachDistance &f : found) {
    const uint32_t rank = rank_of(f.distance);
    for (uint32_t pass = 0; pass < 3; ++pass) ++count[pass * kDigits + ((rank >> (pass * kDigitBits)) & (kDigits - 1))];
  }
  std::vector<ReachDistance> &other = state.sorted;
  other.resize(n);
  std::vector<ReachDistance> *from = &found, *to = &other;
  for (uint32_t pass = 0; pass < 3; ++pass) {
    uint32_t *cursor = &count[size_t{pass} * kDigits];
    uint32_t sum = 0;
    for (uint32_t d = 0; d < kDigits; ++d) {
      const uint32_t c = cursor[d];
      cursor[d] = sum;
      sum += c;
    }
    for (const ReachDistance &f : *from) (*to)[cursor[(rank_of(f.distance) >> (pass * kDigitBits)) & (kDigits - 1)]++] = f;
    std::swap(from, to);
  }
  // Three passes leave the order in `other`.
  found.swap(other);
  size_t lo = 0;
  while (lo < n) {
    const uint32_t rank = rank_of(found[lo].distance);
    size_t hi = lo + 1;
    while (hi < n && rank_of(found[hi].distance) == rank) ++hi;
    if (hi - lo > 1) std::sort(found.begin() + static_cast<std::ptrdiff_t>(lo),
                               found.begin() + static_cast<std::ptrdiff_t>(hi), before);
    lo = hi;
  }
}
