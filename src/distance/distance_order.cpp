// The order of a walk's reaches: by distance, ties by id. A walk that
// settles its reaches as they are reached, not in order of distance, hands
// over a million reaches in no order, and a comparison sort of them would
// cost as much as the walk. Distances lie in a known range, so each is
// given a 32-bit rank of its place in that range, the reaches are sorted
// by rank in three passes of eleven bits, and only reaches of equal rank
// are compared by distance and id. Equal distances are common (the reaches
// one reach leads to are all offered the same total), so that last pass
// loads the ids it compares ahead of it: they lie anywhere in the network.
#include <algorithm>
#include <cmath>

#include "base/bits.h"
#include "distance/distance_order.h"

namespace {

constexpr int kDigitBits = 11;
constexpr uint32_t kDigits = 1u << kDigitBits;
constexpr uint32_t kPasses = 3;
constexpr uint32_t kInfiniteRank = 0xFFFFFFFFu;
// Below this many reaches the threads cost more than they save.
constexpr size_t kThreadedFrom = size_t{1} << 17;

using Ranked = DistanceState::Ranked;

inline uint32_t digit_of(uint32_t rank, uint32_t pass) {
  return (rank >> (pass * kDigitBits)) & (kDigits - 1);
}

}  // namespace

void order_by_distance(const Network &net, std::vector<ReachDistance> &found, DistanceState &state,
                       int workers) {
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
  // Pieces of the reaches, each counted and placed by one thread; the
  // counts of a digit are laid out piece after piece, so the passes stay
  // stable and the order is that of one thread.
  const size_t pieces = n >= kThreadedFrom ? static_cast<size_t>(std::clamp(workers, 1, 16)) : 1;
  const size_t per_piece = (n + pieces - 1) / pieces;
  const auto piece_range = [&](size_t p) {
    return std::pair{p * per_piece, std::min(n, (p + 1) * per_piece)};
  };
  std::vector<Ranked> &ranked = state.ranked;
  std::vector<Ranked> &other = state.ranked_other;
  ranked.resize(n);
  other.resize(n);
  std::vector<uint32_t> &count = state.bucket;
  count.resize(pieces * kDigits);
  run_parallel(static_cast<int>(pieces), pieces, [&](size_t p) {
    const auto [lo, hi] = piece_range(p);
    for (size_t i = lo; i < hi; ++i) ranked[i] = {rank_of(found[i].distance), found[i].reach, found[i].distance};
  });
  std::vector<Ranked> *from = &ranked, *to = &other;
  for (uint32_t pass = 0; pass < kPasses; ++pass) {
    run_parallel(static_cast<int>(pieces), pieces, [&](size_t p) {
      uint32_t *mine = &count[p * kDigits];
      std::fill(mine, mine + kDigits, 0u);
      const auto [lo, hi] = piece_range(p);
      for (size_t i = lo; i < hi; ++i) ++mine[digit_of((*from)[i].rank, pass)];
    });
    // Where each piece's reaches of each digit begin: a digit's reaches
    // piece after piece, so that the pass keeps their order.
    uint32_t sum = 0;
    for (uint32_t d = 0; d < kDigits; ++d) {
      for (size_t p = 0; p < pieces; ++p) {
        uint32_t &c = count[p * kDigits + d];
        const uint32_t here = c;
        c = sum;
        sum += here;
      }
    }
    run_parallel(static_cast<int>(pieces), pieces, [&](size_t p) {
      uint32_t *cursor = &count[p * kDigits];
      const auto [lo, hi] = piece_range(p);
      const Ranked *in = from->data();
      Ranked *out = to->data();
      for (size_t i = lo; i < hi; ++i) out[cursor[digit_of(in[i].rank, pass)]++] = in[i];
    });
    std::swap(from, to);
  }
  // Three passes leave the order in `other`. The reaches of equal rank
  // are then ordered in place, each piece taking the runs of equal rank
  // that begin in it.
  const Ranked *sorted = from->data();
  const auto run_begins = [&](size_t i) { return i == 0 || i >= n || sorted[i].rank != sorted[i - 1].rank; };
  run_parallel(static_cast<int>(pieces), pieces, [&](size_t p) {
    constexpr size_t kAhead = 32;
    auto [lo, end] = piece_range(p);
    while (!run_begins(lo)) ++lo;
    while (!run_begins(end)) ++end;
    for (size_t i = lo; i < lo + kAhead && i < end; ++i) prefetch(&net.ids[sorted[i].reach]);
    while (lo < end) {
      const uint32_t rank = sorted[lo].rank;
      size_t hi = lo + 1;
      while (hi < end && sorted[hi].rank == rank) ++hi;
      for (size_t i = lo; i < hi; ++i) found[i] = {sorted[i].reach, sorted[i].distance};
      if (hi - lo > 1) std::sort(found.begin() + static_cast<std::ptrdiff_t>(lo),
                                 found.begin() + static_cast<std::ptrdiff_t>(hi), before);
      for (size_t i = lo + kAhead; i < hi + kAhead && i < end; ++i) prefetch(&net.ids[sorted[i].reach]);
      lo = hi;
    }
  });
}
