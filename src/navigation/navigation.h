// The navigation stage and its four walks, over the dense reaches of a
// network. A walk's state is its own, so any number of walks may read one
// network at once.
#ifndef MARVOT_NAVIGATION_NAVIGATION_H_
#define MARVOT_NAVIGATION_NAVIGATION_H_

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/cancel.h"
#include "core/network.h"
#include "core/walk_state.h"
#include "base/walks.h"
#include "platform/platform.h"

// The network's chains of main links upstream, laid out one after another:
// a chain is a reach, the reach N03 steps to from it, and so on, each
// reach on exactly one chain. Built once for a network that many walks
// read: N03 then reads the reaches of its chain from here, ahead of
// stepping to them, where the run heads would give only the next one.
// It only speeds the walk; what the walk outputs is the same without it.
struct ChainLayout {
  std::unique_ptr<Reach[]> order;     // every reach, chain by chain; kChainLast marks a chain's last
  std::unique_ptr<uint32_t[]> place;  // per reach: its place in `order`
  uint32_t size = 0;                  // the network's slots and its extra one; 0 when not built
};
constexpr Reach kChainLast = 0x80000000u;

// Lays out the chains of `net` upstream into `layout` on `workers`
// threads; leaves it unbuilt (size 0) for a network without runs upstream
// or of 2^31 slots and more. Throws std::bad_alloc.
void build_chain_layout(const Network &net, int workers, ChainLayout &layout);

// Seconds that the writing of a walk's unlogged reaches took, added up
// over the walks: formatting their lines, and handing them to the results
// file. What is left of a walk's time is the stepping itself.
struct WriteTimes {
  double format = 0;
  double write = 0;
};

struct UnwrittenStream;

// Where the walks' reaches go: the results file and the message file of a
// call, or a list of ids; and what they may read besides the network.
struct WalkOutput {
  TextWriter *results = nullptr;   // one line per reach output, reach 0 left out
  std::string_view results_path;   // named in the message file if it fails
  TextWriter *messages = nullptr;  // the walks' log lines
  std::vector<int64_t> *collected = nullptr;  // without a results file: reach 0 left out
  int workers = 1;  // threads that may format the results
  WalkSet navigation_errors = 0;  // the bits of the walks that wrote NAVIGATION ERROR
  WalkSet walk = 0;               // the bit of the walk running
  CancelWatch cancel;  // looked at every kCancelLookEvery steps of a walk
  const ChainLayout *chains = nullptr;  // the network's, when built: N03 reads ahead along it
  WriteTimes *times = nullptr;  // when given, what the writing took
  UnwrittenStream *stream = nullptr;  // while a walk's reaches are written as it goes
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

#endif  // MARVOT_NAVIGATION_NAVIGATION_H_
