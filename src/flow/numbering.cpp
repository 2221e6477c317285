// Numbering the reaches: every id that a link names gets a dense number, in
// the order in which the ids first appear in the file (from before to), so
// that the numbering is the same for every thread count. Reach 0 is always
// number 0.
//
// The threads insert the ids into one open-addressing table at once, each
// slot keeping the first position at which its id appears; the positions
// that are first become numbers by their rank among all first positions.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "base/bits.h"
#include "flow/numbering.h"

namespace {

constexpr size_t kChunk = size_t{1} << 16;  // links a task numbers
constexpr int kAhead = 16;                  // probes started ahead of their use
constexpr int64_t kCountEvery = 256;        // new ids a thread adds before it counts them

// A vacant slot holds this key. An id equal to it is kept apart.
constexpr int64_t kVacantKey = INT64_MIN;
constexpr uint32_t kNoPosition = 0xFFFFFFFFu;

// The home slot of a key among `size` slots: the hash's high half, scaled.
inline size_t home_slot(int64_t key, size_t size, uint32_t seed) {
  return static_cast<size_t>(((hash_wide(key, seed) >> 32) * size) >> 32);
}

// A HyperLogLog estimate of the distinct ids, to size the table: within a
// few percent, from one pass that touches nothing but its registers.
constexpr int kRegisterBits = 12;
constexpr size_t kRegisters = size_t{1} << kRegisterBits;

void add_to_sketch(uint8_t *registers, int64_t key, uint32_t seed) {
  const uint64_t h = hash_wide(key, seed) ^ (hash_wide(key, seed) >> 29);
  const size_t r = static_cast<size_t>(h >> (64 - kRegisterBits));
  const uint64_t rest = (h << kRegisterBits) | (uint64_t{1} << (kRegisterBits - 1));
  const uint8_t rank = static_cast<uint8_t>(std::countl_zero(rest) + 1);
  if (rank > registers[r]) registers[r] = rank;
}

double sketch_estimate(const uint8_t *registers) {
  double sum = 0;
  size_t zeros = 0;
  for (size_t r = 0; r < kRegisters; ++r) {
    sum += 1.0 / static_cast<double>(uint64_t{1} << registers[r]);
    if (registers[r] == 0) ++zeros;
  }
  const double m = static_cast<double>(kRegisters);
  const double estimate = 0.7213 / (1 + 1.079 / m) * m * m / sum;
  if (estimate < 2.5 * m && zeros > 0) return m * std::log(m / static_cast<double>(zeros));
  return estimate;
}

struct IdTable {
  std::unique_ptr<int64_t[]> keys;
  std::unique_ptr<uint32_t[]> first;  // first position, later the dense number
  size_t size = 0;
  uint32_t seed = 0;  // the network's
  std::atomic<uint32_t> vacant_key_first{kNoPosition};  // for kVacantKey itself
  std::atomic<int64_t> held{0};
  std::atomic<bool> full{false};
  std::atomic<bool> names_zero{false};
};

template <class Atomic>
inline void lower_to(Atomic &&at, uint32_t position) {
  uint32_t seen = at.load(std::memory_order_relaxed);
  while (position < seen && !at.compare_exchange_weak(seen, position, std::memory_order_relaxed)) {
  }
}

enum class Inserted { kKnown, kNew, kFull };

// Inserts `key` first seen at `position`. A table with no vacant slot left
// says so rather than probe for ever: it is then built again, larger.
inline Inserted insert(IdTable &t, size_t s, int64_t key, uint32_t position) {
  if (key == kVacantKey) {
    lower_to(t.vacant_key_first, position);
    return Inserted::kKnown;
  }
  for (size_t probes = 0; probes < t.size; ++probes) {
    std::atomic_ref<int64_t> slot(t.keys[s]);
    int64_t seen = slot.load(std::memory_order_relaxed);
    if (seen == kVacantKey) {
      if (slot.compare_exchange_strong(seen, key, std::memory_order_relaxed)) {
        lower_to(std::atomic_ref<uint32_t>(t.first[s]), position);
        return Inserted::kNew;
      }
    }
    if (seen == key) {
      lower_to(std::atomic_ref<uint32_t>(t.first[s]), position);
      return Inserted::kKnown;
    }
    if (++s == t.size) s = 0;
  }
  return Inserted::kFull;
}

inline size_t find(const IdTable &t, int64_t key) {
  size_t s = home_slot(key, t.size, t.seed);
  while (t.keys[s] != key) {
    if (++s == t.size) s = 0;
  }
  return s;
}

bool fill_table(IdTable &t, const FlowRecords &records, WorkerCrew &crew) {
  const size_t n = static_cast<size_t>(records.count);
  const size_t chunks = (n + kChunk - 1) / kChunk;
  const size_t most = t.size - t.size / 8;  // past seven eighths, probes grow long
  run_parallel(crew, chunks, [&](size_t c) {
    if (t.full.load(std::memory_order_relaxed)) return;
    const size_t lo = c * kChunk;
    const size_t hi = std::min(n, lo + kChunk);
    int64_t added = 0;
    bool zero = false;
    // Occurrence j of the chunk is from_id (j even) or to_id (j odd) of
    // link lo + j / 2.
    const size_t m = 2 * (hi - lo);
    auto key_at = [&](size_t j) {
      const size_t i = lo + j / 2;
      return (j & 1) ? records.to_id[i] : records.from_id[i];
    };
    size_t home[kAhead];
    for (size_t j = 0; j < m && j < kAhead; ++j) {
      home[j] = home_slot(key_at(j), t.size, t.seed);
      prefetch_for_write(&t.keys[home[j]]);
    }
    for (size_t j = 0; j < m; ++j) {
      const int64_t key = key_at(j);
      const size_t s = home[j % kAhead];
      if (j + kAhead < m) {
        const size_t ahead = home_slot(key_at(j + kAhead), t.size, t.seed);
        home[(j + kAhead) % kAhead] = ahead;
        prefetch_for_write(&t.keys[ahead]);
        prefetch_for_write(&t.first[ahead]);
      }
      if (key == 0) {
        zero = true;
        continue;
      }
      const Inserted result = insert(t, s, key, static_cast<uint32_t>(2 * lo + j));
      if (result == Inserted::kNew && ++added == kCountEvery) {
        // Past seven eighths full, probes grow long: all stop, and the
        // table is built again with more room.
        if (t.held.fetch_add(added, std::memory_order_relaxed) + added > static_cast<int64_t>(most))
          t.full.store(true, std::memory_order_relaxed);
        added = 0;
        if (t.full.load(std::memory_order_relaxed)) return;
      }
      if (result == Inserted::kFull) {
        t.full.store(true, std::memory_order_relaxed);
        return;
      }
    }
    if (zero) t.names_zero.store(true, std::memory_order_relaxed);
    if (t.held.fetch_add(added, std::memory_order_relaxed) + added > static_cast<int64_t>(most))
      t.full.store(true, std::memory_order_relaxed);
  });
  return !t.full.load();
}

// One thread numbers as it goes: an id gets the next number when first met,
// which is the order of first appearance itself, so no positions are kept
// and each end of each link costs one probe, loaded ahead.
#pragma pack(push, 4)
struct OnePassSlot {  // twelve bytes: the table is the largest thing a load holds
  int64_t key;
  uint32_t dense;
};
#pragma pack(pop)

class OnePassTable {
 public:
  OnePassTable(size_t size, uint32_t seed) : seed_(seed) { allocate(size); }

  // The dense number of `key`, a new one (`next`, then advanced) when it
  // is first met; `fresh` tells which.
  uint32_t number(size_t s, int64_t key, uint32_t &next, bool &fresh) {
    for (;;) {
      OnePassSlot &slot = slots_[s];
      if (slot.key == key) {
        fresh = false;
        return slot.dense;
      }
      if (slot.key == kVacantKey) {
        slot.key = key;
        slot.dense = next++;
        fresh = true;
        if (++held_ > most_) grow();
        return next - 1;
      }
      if (++s == size_) s = 0;
    }
  }

  size_t home(int64_t key) const { return home_slot(key, size_, seed_); }
  const OnePassSlot *slot(size_t s) const { return &slots_[s]; }
  size_t size() const { return size_; }

 private:
  void allocate(size_t size) {
    size_ = size;
    most_ = size - size / 8;
    slots_ = uninitialized_array<OnePassSlot>(size);
    for (size_t s = 0; s < size; ++s) slots_[s] = {kVacantKey, 0};
  }

  // Past seven eighths full, probes grow long: twice the room.
  void grow() {
    std::unique_ptr<OnePassSlot[]> old = std::move(slots_);
    const size_t old_size = size_;
    allocate(old_size * 2);
    for (size_t o = 0; o < old_size; ++o) {
      if (old[o].key == kVacantKey) continue;
      size_t s = home(old[o].key);
      while (slots_[s].key != kVacantKey) {
        if (++s == size_) s = 0;
      }
      slots_[s] = old[o];
    }
  }

  std::unique_ptr<OnePassSlot[]> slots_;
  size_t size_ = 0;
  uint32_t seed_;
  size_t most_ = 0;
  size_t held_ = 0;
};

void number_in_one_pass(FlowRecords &records, size_t size, Network &net) {
  const size_t n = static_cast<size_t>(records.count);
  OnePassTable table(size, net.hash_seed);
  // Room for every end of every link; only what is written takes memory.
  net.ids = uninitialized_array<int64_t>(2 * n + 2);
  net.ids[0] = 0;
  uint32_t next = 1;
  uint32_t vacant_dense = 0;  // the number of kVacantKey itself, when met
  bool names_zero = false;
  const size_t m = 2 * n;
  auto end_at = [&](size_t j) -> int64_t & { return (j & 1) ? records.to_id[j / 2] : records.from_id[j / 2]; };
  size_t home[kAhead];
  size_t table_size = table.size();
  auto start_probe = [&](size_t j) {
    home[j % kAhead] = table.home(end_at(j));
    prefetch_for_write(table.slot(home[j % kAhead]));
  };
  for (size_t j = 0; j < m && j < kAhead; ++j) start_probe(j);
  for (size_t j = 0; j < m; ++j) {
    int64_t &end = end_at(j);
    const int64_t key = end;
    const size_t s = home[j % kAhead];
    if (j + kAhead < m) start_probe(j + kAhead);
    if (key == 0) {
      names_zero = true;
      continue;
    }
    bool fresh = false;
    uint32_t dense;
    if (key == kVacantKey) {
      fresh = vacant_dense == 0;
      if (fresh) vacant_dense = next++;
      dense = vacant_dense;
    } else {
      dense = table.number(s, key, next, fresh);
    }
    if (fresh) net.ids[dense] = key;
    end = dense;
    if (table.size() != table_size) {
      // The table grew: the probes started ahead were for the old one.
      table_size = table.size();
      for (size_t k = j + 1; k < m && k <= j + kAhead; ++k) start_probe(k);
    }
  }
  net.slots = next;
  net.reaches = next - 1 + (names_zero ? 1 : 0);
}

}  // namespace

void number_reaches(FlowRecords &records, WorkerCrew &crew, bool keep_lookup, Network &net) {
  const size_t n = static_cast<size_t>(records.count);
  const size_t chunks = (n + kChunk - 1) / kChunk;
  if (net.id_width == 32) {
    // A river network has about one reach a link, since every reach but an
    // outlet leaves by one: the table starts from that and is built again
    // larger when the ids outrun it, rather than pay a pass over the links
    // to estimate them.
    number_narrow_reaches(records, n + n / 2 + 1024, crew, keep_lookup, net);
    return;
  }

  // Size the table from the estimate of the distinct ids.
  std::vector<uint8_t> sketch(chunks * kRegisters, 0);
  run_parallel(crew, chunks, [&](size_t c) {
    uint8_t *registers = &sketch[c * kRegisters];
    const size_t hi = std::min(n, (c + 1) * kChunk);
    for (size_t i = c * kChunk; i < hi; ++i) {
      add_to_sketch(registers, records.from_id[i], net.hash_seed);
      add_to_sketch(registers, records.to_id[i], net.hash_seed);
    }
  });
  for (size_t c = 1; c < chunks; ++c)
    for (size_t r = 0; r < kRegisters; ++r)
      sketch[r] = std::max(sketch[r], sketch[c * kRegisters + r]);
  const double estimate = chunks == 0 ? 0 : sketch_estimate(sketch.data());
  std::vector<uint8_t>().swap(sketch);

  size_t size = static_cast<size_t>(estimate * 1.5) + 1024;
  size = std::min(size, 2 * n + 1024);
  // The threads' numbering does four passes where one thread does one: it
  // gains from four threads on (measured on 3M links).
  if (crew.workers() < kSharedNumberingWorkers) {
    number_in_one_pass(records, size, net);
    return;
  }
  IdTable t;
  t.seed = net.hash_seed;
  for (;;) {
    t.size = size;
    t.keys = uninitialized_array<int64_t>(size);
    t.first = uninitialized_array<uint32_t>(size);
    run_parallel(crew, (size + kChunk - 1) / kChunk, [&](size_t c) {
      const size_t hi = std::min(size, (c + 1) * kChunk);
      std::fill(&t.keys[c * kChunk], &t.keys[0] + hi, kVacantKey);
      std::fill(&t.first[c * kChunk], &t.first[0] + hi, kNoPosition);
    });
    t.held = 0;
    t.full = false;
    t.vacant_key_first = kNoPosition;
    if (fill_table(t, records, crew)) break;
    size = size * 2;  // the estimate fell short: begin again with room
  }

  // Number by rank of first position.
  FirstRanks ranks(n);
  const size_t table_chunks = (t.size + kChunk - 1) / kChunk;
  run_parallel(crew, table_chunks, [&](size_t c) {
    const size_t hi = std::min(t.size, (c + 1) * kChunk);
    for (size_t s = c * kChunk; s < hi; ++s) {
      if (t.keys[s] == kVacantKey) continue;
      ranks.mark(t.first[s]);
    }
  });
  const uint32_t vacant_first = t.vacant_key_first.load();
  if (vacant_first != kNoPosition) ranks.mark(vacant_first);
  const uint32_t total = ranks.count();

  net.slots = total + 1;
  net.ids = uninitialized_array<int64_t>(net.slots + 1);
  net.ids[0] = 0;
  run_parallel(crew, table_chunks, [&](size_t c) {
    const size_t hi = std::min(t.size, (c + 1) * kChunk);
    for (size_t s = c * kChunk; s < hi; ++s) {
      if (t.keys[s] == kVacantKey) continue;
      const uint32_t dense = ranks.rank(t.first[s]) + 1;
      t.first[s] = dense;
      net.ids[dense] = t.keys[s];
    }
  });
  const uint32_t vacant_dense = vacant_first == kNoPosition ? 0 : ranks.rank(vacant_first) + 1;
  if (vacant_dense != 0) net.ids[vacant_dense] = kVacantKey;

  // Every link's ends become dense numbers, written over their ids.
  run_parallel(crew, chunks, [&](size_t c) {
    const size_t lo = c * kChunk;
    const size_t hi = std::min(n, lo + kChunk);
    for (size_t i = lo; i < hi; ++i) {
      if (i + kAhead < hi) {
        const size_t a = home_slot(records.from_id[i + kAhead], t.size, t.seed);
        const size_t b = home_slot(records.to_id[i + kAhead], t.size, t.seed);
        prefetch(&t.keys[a]);
        prefetch(&t.first[a]);
        prefetch(&t.keys[b]);
        prefetch(&t.first[b]);
      }
      for (int64_t *end : {&records.from_id[i], &records.to_id[i]}) {
        const int64_t key = *end;
        if (key == 0) continue;
        *end = key == kVacantKey ? vacant_dense : t.first[find(t, key)];
      }
    }
  });
  net.reaches = total + (t.names_zero.load() ? 1 : 0);
}
