// A table of 64-bit ids, each with a record of its own, filled by the
// threads at once with compare-and-swap: the reader's joins by id (a
// flowline's ToNode to the flowlines leaving it, a link's ends to the
// reaches) become one probe each, where sorted arrays cost a sort and a
// search of millions that misses the cache at every step.
#ifndef MARVOT_NATIVE_ID_TABLE_H_
#define MARVOT_NATIVE_ID_TABLE_H_

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/bits.h"
#include "platform/platform.h"

// The slots of an id and its record. An id of 0 marks a vacant slot, so
// that cleared memory is an empty table; the id 0 itself has a slot of its
// own past the others.
template <class Record>
struct IdSlot {
  int64_t id;
  Record record;  // all zero bits until its users set it
};

template <class Record>
class IdTable {
 public:
  using Slot = IdSlot<Record>;

  // Room for up to `ids` distinct ids; the slots are cleared on `workers`
  // threads, a stretch each, so that their pages are first touched in order.
  IdTable(size_t ids, int workers)
      : size_(ids + ids / 2 + 16), seed_(draw_hash_seed()),
        slots_(uninitialized_array<Slot>(size_ + 1)) {
    constexpr size_t kStretch = size_t{1} << 16;
    const size_t all = size_ + 1;
    run_parallel(workers, (all + kStretch - 1) / kStretch, [&](size_t c) {
      const size_t lo = c * kStretch, hi = std::min(all, lo + kStretch);
      std::memset(static_cast<void *>(&slots_[lo]), 0, (hi - lo) * sizeof(Slot));
    });
  }

  // The slot of `id`, entered when absent; `fresh` tells whether this call
  // entered it. Threads may enter at once. Never fails while the distinct
  // ids stay within the room asked.
  Slot &enter(int64_t id, bool &fresh) {
    fresh = false;
    if (id == 0) {
      fresh = !zero_held_.exchange(true, std::memory_order_relaxed);
      return slots_[size_];
    }
    for (size_t s = home(id);; s = s + 1 == size_ ? 0 : s + 1) {
      std::atomic_ref<int64_t> slot(slots_[s].id);
      int64_t seen = slot.load(std::memory_order_relaxed);
      if (seen == 0 && slot.compare_exchange_strong(seen, id, std::memory_order_relaxed)) {
        fresh = true;
        return slots_[s];
      }
      if (seen == id) return slots_[s];
    }
  }

  // The slot of `id`, nullptr when it was never entered. Not while ids are
  // being entered.
  Slot *find(int64_t id) {
    if (id == 0) return zero_held_.load(std::memory_order_relaxed) ? &slots_[size_] : nullptr;
    for (size_t s = home(id);; s = s + 1 == size_ ? 0 : s + 1) {
      const int64_t seen = slots_[s].id;
      if (seen == id) return &slots_[s];
      if (seen == 0) return nullptr;
    }
  }

  // Starts loading the home slot of `id`, for a probe soon after.
  void prefetch_home(int64_t id) const { prefetch(&slots_[home(id)]); }

  // The slots, the id 0's last: slot(i) for i in [0, slots()).
  size_t slots() const { return size_ + 1; }
  Slot &slot(size_t i) { return slots_[i]; }
  // Whether slot `i` holds an id.
  bool held(size_t i) const {
    return i == size_ ? zero_held_.load(std::memory_order_relaxed) : slots_[i].id != 0;
  }
  // The index of a slot this table gave.
  size_t index_of(const Slot &slot) const { return static_cast<size_t>(&slot - slots_.get()); }

 private:
  // The home slot: the hash's high half, scaled to the size.
  size_t home(int64_t id) const {
    return static_cast<size_t>(((hash_wide(id, seed_) >> 32) * size_) >> 32);
  }

  size_t size_;  // slots of ids other than 0; below 2^32
  uint32_t seed_;
  std::unique_ptr<Slot[]> slots_;
  std::atomic<bool> zero_held_{false};
};

#endif  // MARVOT_NATIVE_ID_TABLE_H_
