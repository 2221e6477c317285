// What stands behind the handles of marvot.h: a network with what its load
// found, the walk states it lends to navigations, and a result. Internal
// to src/api.
#ifndef MARVOT_API_PROGRAM_NETWORK_H_
#define MARVOT_API_PROGRAM_NETWORK_H_

#include <atomic>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "distance/distance.h"
#include "marvot.h"
#include "native/native.h"
#include "navigation/navigation.h"
#include "core/network.h"

// Runs `body`, turning storage failure, an interrupt and any other fault
// into a status: nothing thrown inside ever reaches a program.
template <class F>
marvot_status guarded(F &&body) {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    return MARVOT_OUT_OF_MEMORY;
  } catch (const Cancelled &) {
    return MARVOT_CANCELLED;
  } catch (const std::length_error &) {
    // A size past what a vector can hold: storage could never serve it.
    return MARVOT_COUNT_TOO_LARGE;
  } catch (...) {
    return MARVOT_INTERNAL_ERROR;
  }
}

// Walk states kept for reuse: a state is sized to the network, and sizing
// it costs as much as a small navigation, so navigations borrow one and give
// it back. Lock-free, so that threads never wait on each other for it.
constexpr int kSpareStates = 32;

struct marvot_network {
  Network net;
  std::vector<int64_t> skipped_lines;
  int64_t skipped = 0;
  int threads = 1;  // chosen once at open: every build and query uses it
  std::atomic<uint32_t> interrupts{0};  // marvot_interrupt adds one; calls watch it
  std::atomic<WalkState *> spare[kSpareStates] = {};
  std::atomic<DistanceState *> distance_spare[kSpareStates] = {};
  // Of a network opened from a native source that has lengths: its own,
  // in the source's reach order, for marvot_lengths_of_source.
  bool has_source_lengths = false;
  std::vector<ReachValue> source_lengths;
  // The chains upstream, laid out by the first N03 or nearest on the
  // network: every later one reads ahead along them (upstream_chains).
  std::atomic<int> chains_state{0};  // kPartUnbuilt, kPartBuilding or kPartBuilt
  ChainLayout chains;
  // Which reaches one link alone arrives at, found by the first distance
  // walk on the network for every later one (arrival_bits).
  std::atomic<int> arrivals_state{0};  // as chains_state
  ArrivalBits arrivals;
  ~marvot_network();
};

struct marvot_lengths {
  const marvot_network *network;
  ReachLengths lengths;
  std::string warnings;  // the kept warnings, one line each
};

struct marvot_result {
  std::vector<int64_t> ids;
  std::vector<int64_t> offsets;  // starts + 1
  std::vector<WalkSet> errors;   // per start: the bits of the walks that wrote NAVIGATION ERROR
  std::vector<double> distances; // of a distance query: one per id
};

// A spare state of `spare`, else a new one; and back, or freed when the
// spares are full. Lock-free, so that threads never wait on each other.
template <class State>
State *borrow_spare(std::atomic<State *> (&spare)[kSpareStates]) {
  for (std::atomic<State *> &slot : spare) {
    if (slot.load(std::memory_order_relaxed) == nullptr) continue;
    State *state = slot.exchange(nullptr, std::memory_order_acquire);
    if (state != nullptr) return state;
  }
  return new State;
}

template <class State>
void return_spare(std::atomic<State *> (&spare)[kSpareStates], State *state) {
  for (std::atomic<State *> &slot : spare) {
    State *vacant = nullptr;
    if (slot.compare_exchange_strong(vacant, state, std::memory_order_release)) return;
  }
  delete state;
}

// A walk state for one navigation: a spare one, else a new one. Throws
// std::bad_alloc.
WalkState *borrow_state(marvot_network &network);

// Gives the state back for another navigation, or frees it when the spares
// are full.
void return_state(marvot_network &network, WalkState *state);

// The chain layout of the network, laid out on its first use by the
// network's threads; every navigation after that shares it. Null while
// another navigation lays it out: that one walks without. Throws
// std::bad_alloc, and the next use tries again.
const ChainLayout *upstream_chains(marvot_network &network);

// The arrival bits of the network, found on its first distance walk by the
// network's threads, as upstream_chains lays out the chains: null while
// another walk finds them. Throws std::bad_alloc, and the next use tries
// again.
const ArrivalBits *arrival_bits(marvot_network &network);

// True when `count` starts or targets could never be answered: their
// offsets alone would pass what a process can address.
inline bool count_too_large(size_t count) {
  return count > static_cast<size_t>(PTRDIFF_MAX) / (2 * sizeof(int64_t));
}

// What a call on `network` watches from its start: interrupts made before
// it do not stop it.
inline CancelWatch watch_of(const marvot_network &network) {
  return CancelWatch::of(network.interrupts);
}

// The options as given, or the defaults (id width 64) for null and zeros.
// MARVOT_INVALID_ARGUMENT for a width other than 32 and 64 or a negative
// thread count.
marvot_status chosen_options(const marvot_options *options, marvot_options &chosen);

// A new network in `opened` of `records` (consumed), with both runs and the
// lookup of ids, at the width and threads of `chosen`. MARVOT_TABLE_EMPTY
// when there is no record. Builds on `crew` when given (the threads that
// read the records), else on threads of its own. Throws std::bad_alloc.
marvot_status open_records(FlowRecords &records, const marvot_options &chosen,
                           std::unique_ptr<marvot_network> &opened, WorkerCrew *crew = nullptr);

// Loads by `options` from the file at `path`, or from `text` when `path`
// is null, into a new network. Throws std::bad_alloc.
marvot_status open_network(const char *path, const char *text, size_t size,
                           const marvot_options *options, marvot_network **network);

#endif  // MARVOT_API_PROGRAM_NETWORK_H_
