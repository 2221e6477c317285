// Numbering the reaches of a network of 32-bit ids, as a call reads them:
// the same numbers as for wide ids (order of first appearance, from before
// to, reach 0 always 0), from a table of one word a slot. The id fills the
// low half of the word and the high half holds its first position, later
// its dense number; id 0 is never entered, so a word of 0 is a vacant slot.
//
// Each end of a link notes its slot in the high half of its own record
// field, whose low half keeps the id: the dense numbers then come by the
// slot, with no second probe, and a table that must be built again larger
// still finds every id where it was.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/bits.h"
#include "flow/cleared.h"
#include "flow/numbering.h"

namespace {

constexpr size_t kChunk = size_t{1} << 16;  // links a task numbers
constexpr size_t kAhead = 32;               // probes started ahead of their use, by the threads
constexpr size_t kOnePassAhead = 16;        // and by one thread, which probes as it numbers
constexpr int64_t kCountEvery = 256;        // new ids a thread adds before it counts them

// The top bit of a lookup word's high half: set, the half holds a dense
// number rather than a first position.
constexpr uint32_t kDenseMark = 0x80000000u;

inline uint32_t key_of(int64_t end) { return static_cast<uint32_t>(static_cast<uint64_t>(end)); }
inline uint32_t high_half(uint64_t word) { return static_cast<uint32_t>(word >> 32); }
inline uint64_t word_of(uint32_t high, uint32_t key) { return (uint64_t{high} << 32) | key; }

// The home slot of a key among `size` slots: the hash's high half, scaled.
inline size_t home_slot(uint32_t key, size_t size, uint32_t seed) {
  return static_cast<size_t>(((hash_wide(key, seed) >> 32) * size) >> 32);
}

// The id as the network keeps it: 32 bits, sign-extended.
inline int64_t id_of(uint32_t key) { return static_cast<int32_t>(key); }

// The positions that are first of their id come out of the fill itself,
// with no pass over the table to find them: a thread marks in `claimed`
// each position it writes into a slot (the words of a chunk's positions
// are its own, written whole), and in `displaced` each position it lowers
// away, so that the first positions are the claimed ones not displaced.
struct SharedTable {
  std::unique_ptr<uint64_t[]> slots;
  size_t size = 0;
  uint32_t seed = 0;
  std::unique_ptr<uint64_t[]> claimed;
  std::unique_ptr<uint64_t[]> displaced;
  std::atomic<int64_t> held{0};
  std::atomic<bool> full{false};
  std::atomic<bool> names_zero{false};
};

// Enters `key` met at `position`, keeping the lowest position met. Returns
// its slot, or t.size when every slot is taken; `fresh` when the key is
// new, `claims` when the slot now holds `position` (the position it held
// before, if any, is marked displaced).
inline size_t enter(SharedTable &t, size_t s, uint32_t key, uint32_t position, bool &fresh, bool &claims) {
  const uint64_t mine = word_of(position, key);
  for (size_t probes = 0; probes < t.size; ++probes) {
    std::atomic_ref<uint64_t> slot(t.slots[s]);
    uint64_t seen = slot.load(std::memory_order_relaxed);
    if (seen == 0 && slot.compare_exchange_strong(seen, mine, std::memory_order_relaxed)) {
      fresh = claims = true;
      return s;
    }
    // A slot's key never changes once set: only its position is lowered.
    if (key_of(static_cast<int64_t>(seen)) == key) {
      while (high_half(seen) > position) {
        if (slot.compare_exchange_weak(seen, mine, std::memory_order_relaxed)) {
          const uint32_t was = high_half(seen);
          std::atomic_ref<uint64_t>(t.displaced[was >> 6])
              .fetch_or(uint64_t{1} << (was & 63), std::memory_order_relaxed);
          claims = true;
          break;
        }
      }
      return s;
    }
    if (++s == t.size) s = 0;
  }
  return t.size;
}

// Enters both ends of every link, each noting its slot + 1 in its high half
// (0 for id 0). False when the table filled past seven eighths.
bool fill(SharedTable &t, FlowRecords &records, WorkerCrew &crew) {
  const size_t n = static_cast<size_t>(records.count);
  const size_t most = t.size - t.size / 8;  // past seven eighths, probes grow long
  run_parallel(crew, (n + kChunk - 1) / kChunk, [&](size_t c) {
    if (t.full.load(std::memory_order_relaxed)) return;
    const size_t lo = c * kChunk;
    const size_t m = 2 * (std::min(n, lo + kChunk) - lo);
    // End j of the chunk is from_id (j even) or to_id (j odd) of link lo + j / 2.
    auto end_at = [&](size_t j) -> int64_t & {
      const size_t i = lo + j / 2;
      return (j & 1) ? records.to_id[i] : records.from_id[i];
    };
    size_t home[kAhead];
    auto start_probe = [&](size_t j) {
      home[j % kAhead] = home_slot(key_of(end_at(j)), t.size, t.seed);
      prefetch_for_write(&t.slots[home[j % kAhead]]);
    };
    for (size_t j = 0; j < m && j < kAhead; ++j) start_probe(j);
    int64_t added = 0;
    bool zero = false;
    // The chunk's positions begin a word of `claimed`: 2 * kChunk is a
    // multiple of 64.
    uint64_t *claimed = &t.claimed[(2 * lo) >> 6];
    uint64_t claims_here = 0;
    for (size_t j = 0; j < m; ++j) {
      if (j > 0 && (j & 63) == 0) {
        claimed[(j >> 6) - 1] = claims_here;
        claims_here = 0;
      }
      int64_t &end = end_at(j);
      const uint32_t key = key_of(end);
      const size_t s = home[j % kAhead];
      if (j + kAhead < m) start_probe(j + kAhead);
      if (key == 0) {
        zero = true;
        end = 0;
        continue;
      }
      bool fresh = false, claims = false;
      const size_t at = enter(t, s, key, static_cast<uint32_t>(2 * lo + j), fresh, claims);
      if (at == t.size) {
        t.full.store(true, std::memory_order_relaxed);
        return;
      }
      if (claims) claims_here |= uint64_t{1} << (j & 63);
      end = static_cast<int64_t>(word_of(static_cast<uint32_t>(at + 1), key));
      if (fresh && ++added == kCountEvery) {
        if (t.held.fetch_add(added, std::memory_order_relaxed) + added > static_cast<int64_t>(most))
          t.full.store(true, std::memory_order_relaxed);
        added = 0;
        if (t.full.load(std::memory_order_relaxed)) return;
      }
    }
    if (m > 0) claimed[(m - 1) >> 6] = claims_here;
    if (zero) t.names_zero.store(true, std::memory_order_relaxed);
    if (t.held.fetch_add(added, std::memory_order_relaxed) + added > static_cast<int64_t>(most))
      t.full.store(true, std::memory_order_relaxed);
  });
  return !t.full.load();
}

void number_shared(FlowRecords &records, size_t size, WorkerCrew &crew, bool keep_lookup, Network &net) {
  const size_t n = static_cast<size_t>(records.count);
  SharedTable t;
  t.seed = net.hash_seed;
  const size_t words = (2 * n + 63) / 64 + 1;
  // Each word that holds a position is written whole by its chunk's fill;
  // the one past them is not.
  t.claimed = uninitialized_array<uint64_t>(words);
  t.claimed[words - 1] = 0;
  for (;;) {
    t.size = size;
    t.slots = cleared_array<uint64_t>(size, crew);
    t.displaced = cleared_array<uint64_t>(words, crew);
    t.held = 0;
    t.full = false;
    if (fill(t, records, crew)) break;
    size *= 2;  // the estimate fell short: begin again with room
  }

  // A first position is a number by its rank among all first positions:
  // the positions the slots hold now.
  std::unique_ptr<uint64_t[]> firsts = std::move(t.claimed);
  std::unique_ptr<uint32_t[]> before = uninitialized_array<uint32_t>(words);
  uint32_t total = 0;
  for (size_t w = 0; w < words; ++w) {
    firsts[w] &= ~t.displaced[w];
    before[w] = total;
    total += count_bits(firsts[w]);
  }
  t.displaced.reset();
  net.slots = total + 1;
  net.ids = uninitialized_array<int64_t>(net.slots + 1);
  net.ids[0] = 0;
  // The dense number of a first position: its rank among them, plus 1.
  auto dense_of = [&](uint32_t p) {
    const uint64_t below = firsts[p >> 6] & ((uint64_t{1} << (p & 63)) - 1);
    return before[p >> 6] + count_bits(below) + 1;
  };
  auto slot_of = [](int64_t end) { return high_half(static_cast<uint64_t>(end)); };
  // The lookup reads dense numbers in the slots. While positions leave the
  // top bit of a high half free, the end at an id's first position writes
  // its number into the slot, marked by that bit, as the ends are numbered:
  // an end that meets a marked slot reads its number there, and no pass
  // over the table is needed. Otherwise every slot's position becomes its
  // number first, in a pass of its own.
  const bool mark_in_ends = keep_lookup && 2 * n < kDenseMark;
  if (keep_lookup && !mark_in_ends) {
    run_parallel(crew, (t.size + kChunk - 1) / kChunk, [&](size_t c) {
      const size_t hi = std::min(t.size, (c + 1) * kChunk);
      for (size_t s = c * kChunk; s < hi; ++s) {
        const uint64_t w = t.slots[s];
        if (w != 0) t.slots[s] = word_of(dense_of(high_half(w)), key_of(static_cast<int64_t>(w)));
      }
    });
  }
  const bool ranks_in_ends = !keep_lookup || mark_in_ends;
  // A slot's word as the ends read it: by one thread while another may
  // write its number over the position.
  auto word_at = [&](uint32_t s) { return std::atomic_ref<uint64_t>(t.slots[s - 1]).load(std::memory_order_relaxed); };

  // Every end becomes the dense number of its noted slot; the end at an
  // id's first position writes its id, so that the ids are written in the
  // order of their numbers, not at random. The ranks are read here from
  // the slot's position, with no pass over the table: the slot is loaded
  // some links ahead, and its position's rank words once it has come.
  run_parallel(crew, (n + kChunk - 1) / kChunk, [&](size_t c) {
    const size_t lo = c * kChunk;
    const size_t hi = std::min(n, lo + kChunk);
    for (size_t i = lo; i < hi; ++i) {
      if (i + kAhead < hi) {
        for (const int64_t end : {records.from_id[i + kAhead], records.to_id[i + kAhead]})
          if (slot_of(end) != 0) prefetch(&t.slots[slot_of(end) - 1]);
      }
      if (ranks_in_ends && i + kAhead / 2 < hi) {
        for (const int64_t end : {records.from_id[i + kAhead / 2], records.to_id[i + kAhead / 2]}) {
          if (slot_of(end) == 0) continue;
          const uint32_t p = high_half(word_at(slot_of(end)));
          if (mark_in_ends && (p & kDenseMark) != 0) continue;
          prefetch(&firsts[p >> 6]);
          prefetch(&before[p >> 6]);
        }
      }
      for (size_t side = 0; side < 2; ++side) {
        int64_t &end = side == 0 ? records.from_id[i] : records.to_id[i];
        const uint32_t s = slot_of(end);
        if (s == 0) continue;  // id 0, left 0
        const uint32_t held = high_half(word_at(s));
        uint32_t dense;
        if (!ranks_in_ends) dense = held;
        else if (mark_in_ends && (held & kDenseMark) != 0) dense = held & ~kDenseMark;
        else dense = dense_of(held);
        const size_t p = 2 * i + side;
        if ((firsts[p >> 6] >> (p & 63)) & 1) {
          const uint32_t key = key_of(end);
          net.ids[dense] = id_of(key);
          if (mark_in_ends)
            std::atomic_ref<uint64_t>(t.slots[s - 1]).store(word_of(dense | kDenseMark, key), std::memory_order_relaxed);
        }
        end = dense;
      }
    }
  });
  net.reaches = total + (t.names_zero.load() ? 1 : 0);
  if (keep_lookup) {
    net.id_words = std::move(t.slots);
    net.id_word_count = t.size;
    if (mark_in_ends) net.id_word_dense = ~kDenseMark;
  }
}

// One thread numbers as it goes: an id gets the next number when first
// met, which is the order of first appearance itself, so each end of each
// link costs one probe, loaded ahead. The high half of a slot holds the
// dense number from the start.
class OnePassTable {
 public:
  OnePassTable(size_t size, uint32_t seed) : seed_(seed) { allocate(size); }

  // The dense number of `key`, a new one (`next`, then advanced) when it
  // is first met; `fresh` tells which.
  uint32_t number(size_t s, uint32_t key, uint32_t &next, bool &fresh) {
    for (;;) {
      uint64_t &slot = slots_[s];
      if (key_of(static_cast<int64_t>(slot)) == key) {
        fresh = false;
        return high_half(slot);
      }
      if (slot == 0) {
        slot = word_of(next, key);
        fresh = true;
        if (++held_ > most_) grow();
        return next++;
      }
      if (++s == size_) s = 0;
    }
  }

  size_t home(uint32_t key) const { return home_slot(key, size_, seed_); }
  // Hands the table over: its words are what a lookup of ids reads.
  std::unique_ptr<uint64_t[]> release() { return std::move(slots_); }
  const uint64_t *slot(size_t s) const { return &slots_[s]; }
  size_t size() const { return size_; }

 private:
  void allocate(size_t size) {
    size_ = size;
    most_ = size - size / 8;
    WorkerCrew alone(1);
    slots_ = cleared_array<uint64_t>(size, alone);
  }

  // Past seven eighths full, probes grow long: twice the room.
  void grow() {
    std::unique_ptr<uint64_t[]> old = std::move(slots_);
    const size_t old_size = size_;
    allocate(old_size * 2);
    for (size_t o = 0; o < old_size; ++o) {
      if (old[o] == 0) continue;
      size_t s = home(key_of(static_cast<int64_t>(old[o])));
      while (slots_[s] != 0) {
        if (++s == size_) s = 0;
      }
      slots_[s] = old[o];
    }
  }

  std::unique_ptr<uint64_t[]> slots_;
  size_t size_ = 0;
  uint32_t seed_;
  size_t most_ = 0;
  size_t held_ = 0;
};

void number_in_one_pass(FlowRecords &records, size_t size, bool keep_lookup, Network &net) {
  const size_t n = static_cast<size_t>(records.count);
  OnePassTable table(size, net.hash_seed);
  // Room for every end of every link; only what is written takes memory.
  net.ids = uninitialized_array<int64_t>(2 * n + 2);
  net.ids[0] = 0;
  uint32_t next = 1;
  bool names_zero = false;
  const size_t m = 2 * n;
  auto end_at = [&](size_t j) -> int64_t & { return (j & 1) ? records.to_id[j / 2] : records.from_id[j / 2]; };
  size_t home[kOnePassAhead];
  size_t table_size = table.size();
  auto start_probe = [&](size_t j) {
    home[j % kOnePassAhead] = table.home(key_of(end_at(j)));
    prefetch_for_write(table.slot(home[j % kOnePassAhead]));
  };
  for (size_t j = 0; j < m && j < kOnePassAhead; ++j) start_probe(j);
  for (size_t j = 0; j < m; ++j) {
    int64_t &end = end_at(j);
    const uint32_t key = key_of(end);
    const size_t s = home[j % kOnePassAhead];
    if (j + kOnePassAhead < m) start_probe(j + kOnePassAhead);
    if (key == 0) {
      names_zero = true;
      continue;
    }
    bool fresh = false;
    const uint32_t dense = table.number(s, key, next, fresh);
    if (fresh) net.ids[dense] = id_of(key);
    end = dense;
    if (table.size() != table_size) {
      // The table grew: the probes started ahead were for the old one.
      table_size = table.size();
      for (size_t k = j + 1; k < m && k <= j + kOnePassAhead; ++k) start_probe(k);
    }
  }
  net.slots = next;
  net.reaches = next - 1 + (names_zero ? 1 : 0);
  if (keep_lookup) {
    net.id_word_count = table.size();
    net.id_words = table.release();
  }
}

}  // namespace

void number_narrow_reaches(FlowRecords &records, size_t size, WorkerCrew &crew, bool keep_lookup,
                           Network &net) {
  if (crew.workers() < kSharedNumberingWorkers) number_in_one_pass(records, size, keep_lookup, net);
  else number_shared(records, size, crew, keep_lookup, net);
}

Reach find_narrow_reach(const Network &net, int64_t id) {
  // An id outside 32 bits is none of this network's, not its low half.
  if (id != static_cast<int32_t>(id)) return kNoReach;
  const uint32_t key = static_cast<uint32_t>(id);
  for (size_t s = home_slot(key, net.id_word_count, net.hash_seed);;) {
    const uint64_t w = net.id_words[s];
    if (w == 0) return kNoReach;
    if (key_of(static_cast<int64_t>(w)) == key) return high_half(w) & net.id_word_dense;
    if (++s == net.id_word_count) s = 0;
  }
}
