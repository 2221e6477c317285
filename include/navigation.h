// The navigation stage and its four walks, over the dense reaches of a
// network. A walk's state is its own, so any number of walks may read one
// network at once.
#ifndef MARVOT_INCLUDE_NAVIGATION_H_
#define MARVOT_INCLUDE_NAVIGATION_H_

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "cancel.h"
#include "network.h"
#include "walks.h"
#include "platform.h"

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
  std::vector<Reach> unwritten;  // reaches output by N03, not yet written
  int64_t extra_id = 0;  // the id of the start the network does not hold
};

// Where the walks' reaches go: the results file and the message file of a
// call, or a list of ids.
struct WalkOutput {
  TextWriter *results = nullptr;   // one line per reach output, reach 0 left out
  std::string_view results_path;   // named in the message file if it fails
  TextWriter *messages = nullptr;  // the walks' log lines
  std::vector<int64_t> *collected = nullptr;  // without a results file: reach 0 left out
  int workers = 1;  // threads that may format the results
  WalkSet navigation_errors = 0;  // the bits of the walks that wrote NAVIGATION ERROR
  WalkSet walk = 0;               // the bit of the walk running
  CancelWatch cancel;  // looked at every kCancelLookEvery steps of a walk
};

// Runs the walks of `walks`, in the order of kWalks, from the reach
// with id `start`, as a fresh call does: the state is emptied first. Once
// the results file has failed, the message file says so and CallStopped
// leaves with kCallIncomplete: the walks stop there. Once `out.cancel` is
// interrupted, Cancelled leaves within kCancelLookEvery steps; the state
// serves the next navigation as it is.
void navigate(const Network &net, WalkState &state, WalkSet walks, int64_t start,
              WalkOutput &out);

// The walks, from a dense start (the network's extra slot for a start it
// does not hold).
void walk_downstream_main(const Network &net, WalkState &state, Reach start, WalkOutput &out);
void walk_upstream_main(const Network &net, WalkState &state, Reach start, WalkOutput &out);
void walk_upstream_tributaries(const Network &net, WalkState &state, Reach start, WalkOutput &out);
void walk_downstream_divergences(const Network &net, WalkState &state, Reach start, WalkOutput &out);

// The walk of each row of kWalks, in its order.
using WalkFunction = void (*)(const Network &, WalkState &, Reach, WalkOutput &);
inline constexpr WalkFunction kWalkFunctions[kWalkCount] = {
    walk_downstream_main, walk_upstream_main, walk_upstream_tributaries,
    walk_downstream_divergences};

#endif  // MARVOT_INCLUDE_NAVIGATION_H_
