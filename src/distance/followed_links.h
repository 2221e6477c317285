// The one rule of which links a distance follows: 709 and 714, never into
// or out of reach 0, and which reaches one of them alone arrives at.
// Internal to src/distance.
#ifndef MARVOT_DISTANCE_FOLLOWED_LINKS_H_
#define MARVOT_DISTANCE_FOLLOWED_LINKS_H_

#include <vector>

#include "base/bits.h"
#include "core/network.h"
#include "distance/distance.h"

// Whether a distance goes on along a link of `kind` to reach `far`.
// Reach 0 has no links of its own, so only the far end needs looking at.
inline bool is_followed(uint32_t kind, Reach far) { return kind != kOtherLink && far != 0; }

// Calls f(far) for every link out of reach r that a distance follows,
// through the run heads where the network has them: one line a reach for
// the common run of one or two links.
template <class F>
inline void for_each_followed(const LinkRuns &runs, Reach r, F &&f) {
  if (runs.heads != nullptr) {
    const RunHead &head = runs.heads[r];
    uint32_t n = head.count & kCountMask;
    const uint32_t kinds = head.count >> kKindShift0;
    for (uint32_t p = 0; p < n && p < 2; ++p)
      if (is_followed((kinds >> (2 * p)) & 3, head.far[p])) f(head.far[p]);
    if (n <= 2) return;
    const uint32_t base = runs.begin[r];
    if (n == kCountMask) n = runs.begin[r + 1] - base;
    for (uint32_t p = base + 2; p < base + n; ++p)
      if (is_followed(runs.kind[p], runs.far[p])) f(runs.far[p]);
    return;
  }
  if (runs.begin == nullptr) return;
  for (uint32_t p = runs.begin[r]; p < runs.begin[r + 1]; ++p)
    if (is_followed(runs.kind[p], runs.far[p])) f(runs.far[p]);
}

// Whether exactly one followed link arrives at a reach from the walk's
// side: from the network's arrival bits where it has them, else counted
// over the reach's run the other way; unknown (false) when neither is
// there.
class SingleArrivals {
 public:
  // For a walk `walking` that way over the runs opposite `back`.
  SingleArrivals(const LinkRuns &back, const ArrivalBits *arrivals, Direction walking)
      : back_(back) {
    if (arrivals == nullptr) return;
    const std::vector<uint64_t> &bits = walking == Direction::kUp ? arrivals->up : arrivals->down;
    if (!bits.empty()) bits_ = bits.data();
  }

  bool has_bits() const { return bits_ != nullptr; }

  bool of(Reach r) const {
    if (bits_ != nullptr) return (bits_[r >> 6] >> (r & 63)) & 1;
    if (back_.heads == nullptr && back_.begin == nullptr) return false;
    uint32_t links = 0;
    for_each_followed(back_, r, [&](Reach) { ++links; });
    return links == 1;
  }

  // Loads what of(r) reads, where that is a run head anywhere in the network.
  void prefetch_of(Reach r) const {
    if (bits_ == nullptr && back_.heads != nullptr) prefetch(&back_.heads[r]);
  }

 private:
  const LinkRuns &back_;
  const uint64_t *bits_ = nullptr;
};

#endif  // MARVOT_DISTANCE_FOLLOWED_LINKS_H_
