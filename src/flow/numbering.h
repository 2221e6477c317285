// Numbering the reaches of loaded records. Internal to src/flow.
#ifndef MARVOT_FLOW_NUMBERING_H_
#define MARVOT_FLOW_NUMBERING_H_

#include <atomic>
#include <cstring>
#include <memory>

#include "base/bits.h"
#include "core/network.h"
#include "platform/platform.h"

// The positions of a table of links' ends (2i for link i's from-end, 2i + 1
// for its to-end) that are some reach's first, marked, and each one's rank
// among them: the rank plus 1 is the reach's dense number.
struct FirstRanks {
  std::unique_ptr<uint64_t[]> bits;
  std::unique_ptr<uint32_t[]> before;  // marks in the words before each
  size_t words = 0;

  // No position of `links` links marked yet. Throws std::bad_alloc.
  explicit FirstRanks(size_t links)
      : bits(uninitialized_array<uint64_t>((2 * links + 63) / 64 + 1)),
        before(uninitialized_array<uint32_t>((2 * links + 63) / 64 + 1)),
        words((2 * links + 63) / 64 + 1) {
    std::memset(bits.get(), 0, words * sizeof(uint64_t));
  }

  // Marks `position`; threads may mark at the same time.
  void mark(uint32_t position) {
    std::atomic_ref<uint64_t>(bits[position >> 6]).fetch_or(uint64_t{1} << (position & 63),
                                                            std::memory_order_relaxed);
  }

  // Once every mark is set: counts the marks before each word, and returns
  // how many there are.
  uint32_t count() {
    uint32_t total = 0;
    for (size_t w = 0; w < words; ++w) {
      before[w] = total;
      total += count_bits(bits[w]);
    }
    return total;
  }

  // After count: the marks before `position`.
  uint32_t rank(uint32_t position) const {
    const size_t w = position >> 6;
    return before[w] + count_bits(bits[w] & ((uint64_t{1} << (position & 63)) - 1));
  }
};

// Gives every id that `records` names a dense number (reach 0 always 0), in
// the order of first appearance; fills net.ids, net.slots and net.reaches,
// and writes each link's dense numbers over its from_id and to_id. Hashes
// with net.hash_seed, which must be drawn first.
// With `keep_lookup`, a network of 32-bit ids keeps the numbering's table
// as its lookup of ids (net.id_words); others are left without one.
void number_reaches(FlowRecords &records, WorkerCrew &crew, bool keep_lookup, Network &net);

// From this many threads on, the threads number together; below it one
// thread numbers as it goes, which costs one pass where theirs cost four.
constexpr int kSharedNumberingWorkers = 4;

// number_reaches for a network of 32-bit ids, with a table of `size` slots
// to begin with (grown as the ids need).
void number_narrow_reaches(FlowRecords &records, size_t size, WorkerCrew &crew, bool keep_lookup,
                           Network &net);

// The dense number of `id` in net.id_words, or kNoReach; `id` is not 0.
Reach find_narrow_reach(const Network &net, int64_t id);

#endif  // MARVOT_FLOW_NUMBERING_H_
