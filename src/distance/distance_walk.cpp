// The distance walk from one start: a least-total search over the followed
// links, which settles each reach once, so cycles and braids cost nothing
// more than any other link.
//
// Most reaches of a river network have one link that a walk can arrive
// by: the first offer such a reach is made is its only one, so its
// distance is final at once, and it is settled without a heap. Only the
// reaches that more than one link leads to (below a divergence, where
// braids rejoin, on a cycle) wait in the heap for their least offer; with
// the network's arrival bits they go there at their first offer, and the
// others never touch a best at all; and such a reach leaves the heap as
// soon as every link arriving at it has offered, since no offer is left. The heap is taken from only when
// nothing else is left to settle: then its least entry is final, as in
// any least-total search, since every offer still to come is made from a
// distance no smaller, and so is every entry below the least offer that
// the entries taken make. Each reach's distance
// is the least over its offers whatever the order they come in, and each
// offer is the sum from the start outwards along its own way, so the
// distances are those of a search that settles in order of distance, bit
// for bit; only the order of settling differs, and the reaches are put in
// order of distance at the end.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/bits.h"
#include "distance/distance.h"
#include "distance/distance_heap.h"
#include "distance/distance_order.h"
#include "distance/followed_links.h"

namespace {

// What settling a reach reads, loaded while the reaches before it are
// settled: its run and its length; and nearer the time, what the offers
// to its far ends will read.
inline void prefetch_reach(const LinkRuns &runs, const SingleArrivals &single, const double *length, Reach r) {
  if (runs.heads != nullptr) prefetch(&runs.heads[r]);
  single.prefetch_of(r);
  if (length != nullptr) prefetch(&length[r]);
}

// Without the arrival bits every far end's best is read; with them only
// the few of several arriving links have one, not worth a second early
// look at the run.
inline void prefetch_offers(const LinkRuns &runs, const double *best, Reach r) {
  if (runs.heads == nullptr) return;
  const RunHead &head = runs.heads[r];
  for (const Reach far : head.far) prefetch_for_write(&best[far]);
}

// What the settling of reaches of one arriving link reads.
struct SingleWalk {
  const LinkRuns &runs;
  const SingleArrivals &single;
  const double *length;
  Reach start;
  double max_distance;
};

// Settles ahead[cursor] on, and the reaches of one arriving link that they
// lead to: their distances are final at their first offer, so they need
// no best, no settled bit and no heap. Offers to reaches of several
// arriving links go to `offers`, for their bests. Returns the end of
// `ahead`, where it stopped.
size_t settle_single(const SingleWalk &w, std::vector<DistanceState::Entry> &ahead, size_t cursor,
                     std::vector<ReachDistance> &found,
                     std::vector<DistanceState::Entry> &offers, CancelLooks &looks) {
  constexpr size_t kAhead = 32;
  while (cursor < ahead.size()) {
    looks.step();
    if (cursor + kAhead < ahead.size()) prefetch_reach(w.runs, w.single, w.length, ahead[cursor + kAhead].reach);
    const auto [d, r] = ahead[cursor++];
    if (!(d <= w.max_distance)) continue;  // past the limit: never settled
    found.push_back({r, d});
    const double next = d + (w.length == nullptr ? 1.0 : w.length[r]);
    for_each_followed(w.runs, r, [&](Reach far) {
      if (!w.single.of(far)) offers.push_back({next, far});
      else if (far != w.start) ahead.push_back({next, far});
    });
  }
  return cursor;
}

}  // namespace

void reaches_within(const Network &net, const double *length, Reach start, Direction direction,
                    double max_distance, DistanceState &state, std::vector<ReachDistance> &out,
                    const CancelWatch &cancel, const ArrivalBits *arrivals) {
  out.clear();
  if (start == kNoReach || start == 0 || start >= net.slots) return;
  const LinkRuns &runs = direction == Direction::kUp ? net.up : net.down;
  const LinkRuns &back = direction == Direction::kUp ? net.down : net.up;
  const SingleArrivals single(back, arrivals, direction);
  // Not a number, so that a total that overflows to +infinity still
  // reaches a reach: no offer compares as no better than it.
  constexpr double kUnreached = std::numeric_limits<double>::quiet_NaN();
  if (state.best.size() != net.slots) {
    state.best.assign(net.slots, kUnreached);
    state.settled.assign(net.slots / 64 + 1, 0);
    state.touched.clear();
  }
  std::vector<double> &best = state.best;
  uint64_t *settled = state.settled.data();
  const auto is_settled = [settled](Reach r) { return (settled[r >> 6] >> (r & 63)) & 1; };
  std::vector<DistanceState::Entry> &ahead = state.ahead;
  MinHeap heap(state.heap);
  ahead.clear();
  // Only the start and the reaches of several arriving links are given a
  // best and a settled bit, and only they are cleared after: a reach of
  // one arriving link is offered once, and nothing needs to remember it.
  best[start] = 0;
  state.touched.push_back(start);
  // A stop leaves the scratch as a finished walk leaves it.
  const auto clear_scratch = [&] {
    for (Reach r : state.touched) {
      best[r] = kUnreached;
      settled[r >> 6] = 0;
    }
    state.touched.clear();
    state.heap.clear();
    ahead.clear();
  };
  CancelLooks looks(cancel);
  // Settles `r` at its best: every link out of it costs what the walk
  // leaves, its length. The offer to a reach of one arriving link is final
  // and goes ahead (the start, at 0, is never bettered); a reach of several
  // keeps its best offer so far, in the heap, and one that the bits cannot
  // tell goes ahead at its first offer, to be told when it is looked at.
  double least_offer = 0;  // of the offers made since the heap was last taken from
  // With the bits, a reach of several arriving links counts the links
  // still to offer: once each has, no offer is left to come, its best is
  // final and it is settled at once, without waiting in the heap; cycles
  // and reaches some of whose links are never reached keep to the heap.
  std::vector<uint32_t> &waiting = state.waiting;
  if (single.has_bits() && waiting.size() != net.slots) waiting.assign(net.slots, 0);
  std::vector<Reach> &ready = state.ready;
  ready.clear();
  // Counts an offer to `far`, before it is taken.
  const auto count_offer = [&](Reach far) {
    uint32_t left = 0;
    if (std::isnan(best[far])) for_each_followed(back, far, [&](Reach) { ++left; });
    else left = waiting[far];
    if (left == 0) return;
    waiting[far] = --left;
    if (left == 0) ready.push_back(far);
  };
  const auto offer = [&](double next, Reach far) {
    const double held = best[far];
    if (next >= held) return;
    best[far] = next;
    if (std::isnan(held)) {
      state.touched.push_back(far);
      if (single.has_bits()) heap.push({next, far});
      else ahead.push_back({next, far});
    } else {
      heap.push({next, far});
    }
  };
  const auto settle = [&](Reach r, double d) {
    settled[r >> 6] |= uint64_t{1} << (r & 63);
    out.push_back({r, d});
    const double next = d + (length == nullptr ? 1.0 : length[r]);
    least_offer = std::min(least_offer, next);
    for_each_followed(runs, r, [&](Reach far) {
      if (single.has_bits()) {
        if (single.of(far)) {
          if (far != start) ahead.push_back({next, far});
          return;
        }
        count_offer(far);
      }
      offer(next, far);
    });
  };
  const SingleWalk walk{runs, single, length, start, max_distance};
  std::vector<DistanceState::Entry> &offers = state.offers;
  offers.clear();
  const auto take_offers = [&](std::vector<DistanceState::Entry> &made) {
    for (const DistanceState::Entry &e : made) {
      count_offer(e.reach);
      offer(e.distance, e.reach);
    }
    made.clear();
  };
  try {
    settle(start, 0);
    size_t cursor = 0;
    for (;;) {
      constexpr size_t kAhead = 32;
      while (cursor < ahead.size()) {
        // The distance of the first offer: the only one where one link arrives.
        if (single.has_bits()) {
          cursor = settle_single(walk, ahead, cursor, out, offers, looks);
          take_offers(offers);
          while (!ready.empty()) {
            const Reach r = ready.back();
            ready.pop_back();
            if (!is_settled(r) && best[r] <= max_distance) settle(r, best[r]);
          }
          continue;
        }
        looks.step();
        if (cursor + kAhead < ahead.size()) prefetch_reach(runs, single, length, ahead[cursor + kAhead].reach);
        if (cursor + kAhead / 2 < ahead.size()) prefetch_offers(runs, best.data(), ahead[cursor + kAhead / 2].reach);
        const auto [d, r] = ahead[cursor++];
        if (is_settled(r)) continue;
        if (!single.of(r)) heap.push({best[r], r});
        else if (d <= max_distance) settle(r, d);
      }
      ahead.clear();
      cursor = 0;
      // Nothing left but the heap: its least entry is final, and so is
      // every entry below the least offer that settling those makes, since
      // every offer still to come is made from one of those or a later one.
      bool settled_one = false;
      least_offer = std::numeric_limits<double>::infinity();
      while (!heap.empty() && (!settled_one || heap.at(0).distance < least_offer)) {
        looks.step();
        const DistanceState::Entry e = heap.pop();
        if (is_settled(e.reach) || e.distance > best[e.reach]) continue;  // settled, or a longer way
        if (e.distance > max_distance) break;
        settle(e.reach, e.distance);
        settled_one = true;
      }
      if (!settled_one) break;
    }
  } catch (const Cancelled &) {
    clear_scratch();
    out.clear();
    throw;
  }
  order_by_distance(net, out, state, net.workers);
  clear_scratch();
}

void distances_from_id(const Network &net, const double *length, int64_t start,
                       Direction direction, double max_distance, DistanceState &state,
                       std::vector<int64_t> &ids, std::vector<double> &distances,
                       const CancelWatch &cancel, const ArrivalBits *arrivals) {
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
  reaches_within(net, length, r, direction, max_distance, state, state.found, cancel, arrivals);
  ids.reserve(state.found.size());
  distances.reserve(state.found.size());
  for (const ReachDistance &f : state.found) {
    ids.push_back(net.ids[f.reach]);
    distances.push_back(f.distance);
  }
}
