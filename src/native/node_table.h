// The flowlines leaving each node, by row, filled by the threads at once
// with compare-and-swap: a slot of 4 bytes a node holds the last row
// entered at it, and the node's id is read from that row, so that the
// table of a national network's nodes is a quarter of one that keeps the
// ids (its fresh pages cost the system more than the probes cost).
#ifndef MARVOT_NATIVE_NODE_TABLE_H_
#define MARVOT_NATIVE_NODE_TABLE_H_

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/bits.h"
#include "platform/platform.h"

class NodeTable {
 public:
  // Room for the FromNodes of `rows` rows (fewer than 2^32 - 1), read from
  // `from_node`, which outlives the table; the slots are cleared on
  // `workers` threads.
  NodeTable(size_t rows, const int64_t *from_node, int workers)
      : size_(rows + rows / 2 + 16), seed_(draw_hash_seed()), from_node_(from_node),
        slots_(uninitialized_array<uint32_t>(size_)), before_(uninitialized_array<uint32_t>(rows)) {
    constexpr size_t kStretch = size_t{1} << 16;
    run_parallel(workers, (size_ + kStretch - 1) / kStretch, [&](size_t c) {
      const size_t lo = c * kStretch, hi = std::min(size_, lo + kStretch);
      std::memset(&slots_[lo], 0, (hi - lo) * sizeof(uint32_t));
    });
  }

  // Enters row `row` at its FromNode. Threads may enter distinct rows at once.
  void enter(size_t row) {
    const int64_t node = from_node_[row];
    const auto mine = static_cast<uint32_t>(row + 1);
    for (size_t s = home(node);; s = s + 1 == size_ ? 0 : s + 1) {
      std::atomic_ref<uint32_t> slot(slots_[s]);
      uint32_t seen = slot.load(std::memory_order_acquire);
      // A slot's node never changes once set: only its last row does.
      while (seen == 0 || from_node_[seen - 1] == node) {
        before_[row] = seen;
        if (slot.compare_exchange_weak(seen, mine, std::memory_order_acq_rel,
                                       std::memory_order_acquire))
          return;
      }
    }
  }

  // The last row entered at `node`, plus 1; 0 when no row leaves it. Not
  // while rows are being entered.
  uint32_t last_leaving(int64_t node) const {
    for (size_t s = home(node);; s = s + 1 == size_ ? 0 : s + 1) {
      const uint32_t seen = slots_[s];
      if (seen == 0 || from_node_[seen - 1] == node) return seen;
    }
  }

  // The row entered at the same node before `row_plus_1` - 1, plus 1; 0
  // for the first.
  uint32_t before(uint32_t row_plus_1) const { return before_[row_plus_1 - 1]; }

  // Starts loading the home slot of `node`, for a probe soon after.
  void prefetch_home(int64_t node) const { prefetch(&slots_[home(node)]); }

  // Starts loading what a probe of `node` reads past its home slot (the
  // FromNode of the row held there, and the row before it), once the slot
  // itself is loaded: the second step of a probe soon after. Not while
  // rows are being entered.
  void prefetch_past_home(int64_t node) const {
    const uint32_t seen = slots_[home(node)];
    if (seen != 0) prefetch_row(seen);
  }

  // Starts loading what before(row_plus_1) and a probe's compare with that
  // row read.
  void prefetch_row(uint32_t row_plus_1) const {
    prefetch(&from_node_[row_plus_1 - 1]);
    prefetch(&before_[row_plus_1 - 1]);
  }

 private:
  size_t home(int64_t node) const {
    return static_cast<size_t>(((hash_wide(node, seed_) >> 32) * size_) >> 32);
  }

  size_t size_;
  uint32_t seed_;
  const int64_t *from_node_;
  std::unique_ptr<uint32_t[]> slots_;
  std::unique_ptr<uint32_t[]> before_;
};

#endif  // MARVOT_NATIVE_NODE_TABLE_H_
