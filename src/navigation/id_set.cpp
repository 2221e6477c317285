// The membership index of reach ids: open addressing with a generation per
// slot, so that no id value has to stand for an empty slot and clearing does
// not touch the slots.
#include <cstring>

#include "navigation.h"

namespace {

inline uint32_t slot_of(uint32_t id, uint32_t shift) { return hash_slot(id, shift); }

void place(IdSet &set, uint32_t id) {
  const uint32_t mask = static_cast<uint32_t>(set.slots.size() - 1);
  uint32_t s = slot_of(id, set.shift);
  while (set.slots[s].generation == set.generation) s = (s + 1) & mask;
  set.slots[s] = {id, set.generation};
}

// Doubles the room, keeping what the current generation holds.
void grow(IdSet &set) {
  std::vector<IdSet::Slot> old;
  old.swap(set.slots);
  const uint32_t bits = old.empty() ? 10 : 33 - set.shift;
  set.shift = 32 - bits;
  reserve_large(set.slots, size_t{1} << bits);
  set.slots.assign(size_t{1} << bits, IdSet::Slot{0, 0});
  const uint32_t generation = set.generation;
  set.generation = 1;
  for (const IdSet::Slot &slot : old)
    if (slot.generation == generation) place(set, slot.id);
}

}  // namespace

void set_prefetch(const IdSet &set, ReachId id) {
  if (!set.slots.empty()) prefetch(&set.slots[slot_of(static_cast<uint32_t>(id), set.shift)]);
}

bool set_holds(const IdSet &set, ReachId id) {
  if (set.count == 0) return false;
  const uint32_t key = static_cast<uint32_t>(id);
  const uint32_t mask = static_cast<uint32_t>(set.slots.size() - 1);
  for (uint32_t s = slot_of(key, set.shift);; s = (s + 1) & mask) {
    const IdSet::Slot &slot = set.slots[s];
    if (slot.generation != set.generation) return false;
    if (slot.id == key) return true;
  }
}

bool set_insert(IdSet &set, ReachId id) {
  const uint32_t key = static_cast<uint32_t>(id);
  if (!set.slots.empty()) {
    const uint32_t mask = static_cast<uint32_t>(set.slots.size() - 1);
    uint32_t s = slot_of(key, set.shift);
    for (; set.slots[s].generation == set.generation; s = (s + 1) & mask)
      if (set.slots[s].id == key) return false;
    // At most half full; the free slot found serves unless the set grows.
    if (static_cast<size_t>(set.count + 1) * 2 <= set.slots.size()) {
      set.slots[s] = {key, set.generation};
      ++set.count;
      return true;
    }
  }
  grow(set);
  place(set, key);
  ++set.count;
  return true;
}

void set_clear(IdSet &set) {
  set.count = 0;
  if (++set.generation == 0) {
    // After 2^32 - 1 clearings a stale slot could look full again.
    for (IdSet::Slot &slot : set.slots) slot.generation = 0;
    set.generation = 1;
  }
}
