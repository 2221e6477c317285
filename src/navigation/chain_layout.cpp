// The chains of main links upstream, laid out one after another, found for
// every reach of the network at once.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/bits.h"
#include "navigation/navigation.h"

namespace {

constexpr size_t kChunk = size_t{1} << 16;

// The reach a walk upstream steps to from `r` when nothing refuses it: the
// far end of the first main-kind link of its run, reach 0 passed over, as
// N03 chooses; 0 for none.
Reach main_step(const LinkRuns &runs, Reach r) {
  const RunHead &head = runs.heads[r];
  uint32_t n = head.count & kCountMask;
  const uint32_t kinds = head.count >> kKindShift0;
  for (uint32_t p = 0; p < n && p < 2; ++p)
    if (((kinds >> (2 * p)) & 3) == kMainLink && head.far[p] != 0) return head.far[p];
  if (n <= 2) return 0;
  const uint32_t base = runs.begin[r];
  if (n == kCountMask) n = runs.begin[r + 1] - base;
  for (uint32_t p = base + 2; p < base + n; ++p)
    if (runs.kind[p] == kMainLink && runs.far[p] != 0) return runs.far[p];
  return 0;
}

// Follows the chains that begin in [lo, hi) and appends each to `out`,
// its last reach marked. A few chains at a time, so that their steps'
// loads overlap.
void follow_chains(const Reach *next, const Reach *owner, uint32_t lo, uint32_t hi,
                   std::vector<Reach> &out) {
  constexpr int kLanes = 8;
  struct Lane {
    Reach at;
    std::vector<Reach> chain;
  };
  Lane lanes[kLanes];
  int active = 0;
  uint32_t r = lo;
  for (;;) {
    while (active < kLanes && r < hi) {
      if (owner[r] == kNoReach) {
        lanes[active].at = r;
        lanes[active].chain.assign(1, r);
        prefetch(&next[r]);
        ++active;
      }
      ++r;
    }
    if (active == 0) return;
    for (int i = 0; i < active;) {
      Lane &lane = lanes[i];
      const Reach x = next[lane.at];
      if (x != 0 && owner[x] == lane.at) {
        lane.chain.push_back(x);
        lane.at = x;
        prefetch(&next[x]);
        prefetch(&owner[x]);
        ++i;
        continue;
      }
      lane.chain.back() |= kChainLast;
      out.insert(out.end(), lane.chain.begin(), lane.chain.end());
      std::swap(lane, lanes[--active]);
    }
  }
}

}  // namespace

void build_chain_layout(const Network &net, int workers, ChainLayout &layout) {
  layout = ChainLayout();
  const size_t n = static_cast<size_t>(net.slots) + 1;  // the extra slot included
  // The mark of a chain's last reach takes the top bit.
  if (net.up.heads == nullptr || n >= kChainLast) return;
  const LinkRuns &runs = net.up;
  std::unique_ptr<Reach[]> next = uninitialized_array<Reach>(n);
  std::unique_ptr<Reach[]> owner = uninitialized_array<Reach>(n);
  const size_t chunks = (n + kChunk - 1) / kChunk;
  auto chunk_of = [&](size_t c) {
    return std::pair{static_cast<uint32_t>(c * kChunk), static_cast<uint32_t>(std::min(n, (c + 1) * kChunk))};
  };
  run_parallel(workers, chunks, [&](size_t c) {
    const auto [lo, hi] = chunk_of(c);
    for (uint32_t r = lo; r < hi; ++r) {
      next[r] = main_step(runs, r);
      owner[r] = kNoReach;
    }
  });
  // A reach that several step to (a braid joining) continues the chain of
  // the least of them; the others end their chains there. Each reach then
  // follows at most one and is followed by at most one, so the chains
  // part the reaches.
  run_parallel(workers, chunks, [&](size_t c) {
    const auto [lo, hi] = chunk_of(c);
    for (uint32_t r = lo; r < hi; ++r) {
      const Reach x = next[r];
      if (x == 0) continue;
      std::atomic_ref<Reach> slot(owner[x]);
      Reach held = slot.load(std::memory_order_relaxed);
      while (r < held && !slot.compare_exchange_weak(held, r, std::memory_order_relaxed)) {
      }
    }
  });
  std::vector<std::vector<Reach>> pieces(chunks);
  run_parallel(workers, chunks, [&](size_t c) {
    const auto [lo, hi] = chunk_of(c);
    follow_chains(next.get(), owner.get(), lo, hi, pieces[c]);
  });
  layout.order = uninitialized_array<Reach>(n);
  layout.place = uninitialized_array<uint32_t>(n);
  std::vector<size_t> offset(chunks + 1, 0);
  for (size_t c = 0; c < chunks; ++c) offset[c + 1] = offset[c] + pieces[c].size();
  run_parallel(workers, chunks, [&](size_t c) {
    const auto [lo, hi] = chunk_of(c);
    for (uint32_t r = lo; r < hi; ++r) layout.place[r] = kNoReach;
  });
  run_parallel(workers, chunks, [&](size_t c) {
    const std::vector<Reach> &piece = pieces[c];
    for (size_t i = 0; i < piece.size(); ++i) {
      const auto at = static_cast<uint32_t>(offset[c] + i);
      layout.order[at] = piece[i];
      layout.place[piece[i] & ~kChainLast] = at;
    }
  });
  // Reaches on a loop of main links have no first reach: no chain above
  // took them. Each loop is laid out from the reach where it is met.
  auto placed = static_cast<uint32_t>(offset[chunks]);
  if (placed < n) {
    for (uint32_t r = 0; r < n; ++r) {
      if (layout.place[r] != kNoReach) continue;
      Reach at = r;
      for (;;) {
        layout.place[at] = placed;
        layout.order[placed++] = at;
        const Reach x = next[at];
        if (x == 0 || owner[x] != at || layout.place[x] != kNoReach) break;
        at = x;
      }
      layout.order[placed - 1] |= kChainLast;
    }
  }
  layout.size = static_cast<uint32_t>(n);
}
