// The distance walk from one start: a least-total search over the followed
// links, which settles each reach once, so cycles and braids cost nothing
// more than any other link.
#include <algorithm>
#include <cmath>
#include <limits>

#include "distance/distance.h"
#include "distance/distance_heap.h"
#include "distance/followed_links.h"

void reaches_within(const Network &net, const double *length, Reach start, Direction direction,
                    double max_distance, DistanceState &state, std::vector<ReachDistance> &out,
                    const CancelWatch &cancel) {
  out.clear();
  if (start == kNoReach || start == 0 || start >= net.slots) return;
  const LinkRuns &runs = direction == Direction::kUp ? net.up : net.down;
  // Not a number, so that a total that overflows to +infinity still
  // reaches a reach: no offer compares as no better than it.
  constexpr double kUnreached = std::numeric_limits<double>::quiet_NaN();
  if (state.best.size() != net.slots) {
    state.best.assign(net.slots, kUnreached);
    state.touched.clear();
  }
  std::vector<double> &best = state.best;
  MinHeap heap(state.heap);
  best[start] = 0;
  state.touched.push_back(start);
  heap.push({0, start});
  // A stop leaves the scratch as a finished walk leaves it.
  const auto clear_scratch = [&] {
    for (Reach r : state.touched) best[r] = kUnreached;
    state.touched.clear();
    state.heap.clear();
  };
  CancelLooks looks(cancel);
  while (!heap.empty()) {
    try {
      looks.step();
    } catch (const Cancelled &) {
      clear_scratch();
      throw;
    }
    const DistanceState::Entry e = heap.pop();
    if (e.distance > best[e.reach]) continue;  // a longer way, found before the shorter one
    if (e.distance > max_distance) break;
    out.push_back({e.reach, e.distance});
    // Every link out of this reach costs what the walk leaves: its length.
    const double next = e.distance + (length == nullptr ? 1.0 : length[e.reach]);
    for_each_followed(runs, e.reach, [&](Reach far) {
      const double held = best[far];
      if (next >= held) return;
      if (std::isnan(held)) state.touched.push_back(far);
      best[far] = next;
      heap.push({next, far});
    });
  }
  // Settled in order of distance; equal distances are put in id order.
  std::sort(out.begin(), out.end(), [&](const ReachDistance &a, const ReachDistance &b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    return net.ids[a.reach] < net.ids[b.reach];
  });
  clear_scratch();
}

void distances_from_id(const Network &net, const double *length, int64_t start,
                       Direction direction, double max_distance, DistanceState &state,
                       std::vector<int64_t> &ids, std::vector<double> &distances,
                       const CancelWatch &cancel) {
  ids.clear();
  distances.clear();
  const int64_t id = network_id(net, start);
  if (id == 0) return;
  const Reach r = find_reach(net, id);
  if (r == kNoReach) {  // in no link: only itself
    ids.push_back(id);
    distances.push_back(0);
    return;
  }
  reaches_within(net, length, r, direction, max_distance, state, state.found, cancel);
  ids.reserve(state.found.size());
  distances.reserve(state.found.size());
  for (const ReachDistance &f : state.found) {
    ids.push_back(net.ids[f.reach]);
    distances.push_back(f.distance);
  }
}
