// The membership index of reach ids: open addressing over 32-bit slots, with
// linear probing and deletion by backward shift, so that any id can be
// erased and a set is emptied at the cost of what it holds.
#include <algorithm>

#include "navigation.h"

namespace {

inline uint32_t slot_of(uint32_t id, uint32_t shift) { return hash_slot(id, shift); }

inline uint32_t mask_of(const IdSet &set) { return static_cast<uint32_t>(set.slots.size() - 1); }

void place(IdSet &set, uint32_t id) {
  const uint32_t mask = mask_of(set);
  uint32_t s = slot_of(id, set.shift);
  while (set.slots[s] != kVacantSlot) s = (s + 1) & mask;
  set.slots[s] = id;
}

// Doubles the room (1,024 slots at first), keeping what the set holds.
void grow(IdSet &set) {
  std::vector<uint32_t> old;
  old.swap(set.slots);
  const uint32_t bits = old.empty() ? 10 : 33 - set.shift;
  set.shift = 32 - bits;
  reserve_large(set.slots, size_t{1} << bits);
  set.slots.assign(size_t{1} << bits, kVacantSlot);
  for (uint32_t id : old)
    if (id != kVacantSlot) place(set, id);
}

}  // namespace

void set_prefetch(const IdSet &set, ReachId id) {
  if (!set.slots.empty()) prefetch(&set.slots[slot_of(static_cast<uint32_t>(id), set.shift)]);
}

bool set_holds(const IdSet &set, ReachId id) {
  const uint32_t key = static_cast<uint32_t>(id);
  if (key == kVacantSlot) return set.holds_vacant;
  if (set.slots.empty()) return false;
  const uint32_t mask = mask_of(set);
  for (uint32_t s = slot_of(key, set.shift);; s = (s + 1) & mask) {
    if (set.slots[s] == key) return true;
    if (set.slots[s] == kVacantSlot) return false;
  }
}

bool set_insert(IdSet &set, ReachId id) {
  const uint32_t key = static_cast<uint32_t>(id);
  if (key == kVacantSlot) {
    if (set.holds_vacant) return false;
    set.holds_vacant = true;
    ++set.count;
    return true;
  }
  if (!set.slots.empty()) {
    const uint32_t mask = mask_of(set);
    uint32_t s = slot_of(key, set.shift);
    for (; set.slots[s] != kVacantSlot; s = (s + 1) & mask)
      if (set.slots[s] == key) return false;
    // At most half full; the free slot found serves unless the set grows.
    if (static_cast<size_t>(set.count + 1) * 2 <= set.slots.size()) {
      set.slots[s] = key;
      ++set.count;
      return true;
    }
  }
  grow(set);
  place(set, key);
  ++set.count;
  return true;
}

void set_erase(IdSet &set, ReachId id) {
  const uint32_t key = static_cast<uint32_t>(id);
  if (key == kVacantSlot) {
    if (set.holds_vacant) --set.count;
    set.holds_vacant = false;
    return;
  }
  if (set.slots.empty()) return;
  const uint32_t mask = mask_of(set);
  uint32_t s = slot_of(key, set.shift);
  for (; set.slots[s] != key; s = (s + 1) & mask)
    if (set.slots[s] == kVacantSlot) return;
  // Move back every later id of the cluster that may stand in the freed
  // slot, so that no probe sequence is broken.
  uint32_t hole = s;
  for (uint32_t next = (s + 1) & mask; set.slots[next] != kVacantSlot; next = (next + 1) & mask) {
    const uint32_t home = slot_of(set.slots[next], set.shift);
    // The id at `next` may move to `hole` when its home does not lie in
    // the stretch (hole, next], cyclically.
    const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
    if (!stays) {
      set.slots[hole] = set.slots[next];
      hole = next;
    }
  }
  set.slots[hole] = kVacantSlot;
  --set.count;
}

void set_clear(IdSet &set, const ReachId *held, size_t count) {
  // Erasing costs a few probes an id; filling the room is cheaper once the
  // set holds a good part of it.
  if (count * 8 < set.slots.size()) {
    for (size_t i = count; i-- > 0;) set_erase(set, held[i]);
  } else {
    std::fill(set.slots.begin(), set.slots.end(), kVacantSlot);
    set.holds_vacant = false;
    set.count = 0;
  }
}
