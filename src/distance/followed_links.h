// The one rule of which links a distance follows: 709 and 714, never into
// or out of reach 0. Internal to src/distance.
#ifndef MARVOT_DISTANCE_FOLLOWED_LINKS_H_
#define MARVOT_DISTANCE_FOLLOWED_LINKS_H_

#include "core/network.h"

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

#endif  // MARVOT_DISTANCE_FOLLOWED_LINKS_H_
