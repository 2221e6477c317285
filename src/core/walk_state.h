// The state of one navigation: the sets of reaches its walks keep. Shared
// by the walks and by the states that hold one (a call's, a program's
// borrowed one), so it stands below both.
#ifndef MARVOT_CORE_WALK_STATE_H_
#define MARVOT_CORE_WALK_STATE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/network.h"

// A set of dense reaches, one bit each, that remembers its members in order
// of insertion: emptied at the cost of what it holds.
struct ReachSet {
  std::unique_ptr<uint64_t[]> bits;
  size_t words = 0;
  std::vector<Reach> held;
};

// Sizes the set for reaches 0 to `reaches` - 1, empty.
void reset_reach_set(ReachSet &set, size_t reaches);

// Empties the set; its room stays.
void clear_reach_set(ReachSet &set);

inline bool set_has(const ReachSet &set, Reach r) {
  return (set.bits[r >> 6] >> (r & 63)) & 1;
}

// Adds `r`; returns false when it was there already.
inline bool set_add(ReachSet &set, Reach r) {
  uint64_t &word = set.bits[r >> 6];
  const uint64_t bit = uint64_t{1} << (r & 63);
  if (word & bit) return false;
  word |= bit;
  set.held.push_back(r);
  return true;
}

// The state of one navigation: the visited list (every reach output by the
// walks of this navigation), the pending list of the N03 walk, and each
// walk's own bookkeeping: the reaches it stood on and the N04 walk's queue.
struct WalkState {
  size_t reaches = 0;  // the network's slots, and one for a start it does not hold
  ReachSet visited;
  ReachSet pending;  // its members in order are the N03 walk's queue
  ReachSet stood;
  std::vector<Reach> divergences;
  int64_t extra_id = 0;  // the id of the start the network does not hold
};

#endif  // MARVOT_CORE_WALK_STATE_H_
