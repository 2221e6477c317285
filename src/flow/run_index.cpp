// The run index: from a reach to the first record of its run, in constant
// expected time, beside an ordering of the table.
#include "base/bits.h"
#include "flow/flow.h"

namespace {

// The seeded hash of the whole id, so that 64-bit ids that differ only in
// their high half still spread.
inline uint32_t slot_of(const RunIndex &index, int64_t key) {
  return static_cast<uint32_t>(hash_wide(key, index.seed) >> index.shift);
}

}  // namespace

void build_run_index(RunIndex &index, const std::vector<FlowRecord> &records,
                     bool key_of_to) {
  auto key_at = [&](size_t i) { return key_of_to ? records[i].to_id : records[i].from_id; };
  size_t runs = 0;
  for (size_t i = 0; i < records.size(); ++i)
    if (key_at(i) != 0 && (i == 0 || key_at(i) != key_at(i - 1))) ++runs;
  // At most three quarters full: probes stay short.
  uint32_t bits = 4;
  while ((size_t{1} << bits) * 3 < runs * 4) ++bits;
  index.shift = 64 - bits;
  index.seed = draw_hash_seed();
  reserve_large(index.slots, size_t{1} << bits);
  index.slots.assign(size_t{1} << bits, RunIndex::Slot{0, -1});
  const uint32_t mask = (1u << bits) - 1;
  // Slots are written in random order: the slot of a record some way ahead
  // starts loading while this one is placed.
  constexpr size_t kAhead = 32;
  for (size_t i = 0; i < records.size(); ++i) {
    if (i + kAhead < records.size()) prefetch(&index.slots[slot_of(index, key_at(i + kAhead))]);
    const int64_t key = key_at(i);
    if (key == 0 || (i > 0 && key == key_at(i - 1))) continue;
    uint32_t s = slot_of(index, key);
    while (index.slots[s].first != -1) s = (s + 1) & mask;
    index.slots[s] = {key, static_cast<int32_t>(i)};
  }
}

int32_t find_run(const RunIndex &index, int64_t key) {
  if (index.slots.empty()) return -1;
  const uint32_t mask = static_cast<uint32_t>(index.slots.size() - 1);
  for (uint32_t s = slot_of(index, key);; s = (s + 1) & mask) {
    const RunIndex::Slot &slot = index.slots[s];
    if (slot.first == -1) return -1;
    if (slot.key == key) return slot.first;
  }
}
