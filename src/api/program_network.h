// What stands behind the handles of marvot.h: a network with what its load
// found, the walk states it lends to navigations, and a result. Internal
// to src/api.
#ifndef MARVOT_SRC_API_PROGRAM_NETWORK_H_
#define MARVOT_SRC_API_PROGRAM_NETWORK_H_

#include <atomic>
#include <cstdint>
#include <vector>

#include "marvot.h"
#include "navigation.h"
#include "network.h"

// Walk states kept for reuse: a state is sized to the network, and sizing
// it costs as much as a small navigation, so navigations borrow one and give
// it back. Lock-free, so that threads never wait on each other for it.
constexpr int kSpareStates = 32;

struct marvot_network {
  Network net;
  std::vector<int64_t> skipped_lines;
  int64_t skipped = 0;
  std::atomic<WalkState *> spare[kSpareStates] = {};
  ~marvot_network();
};

struct marvot_result {
  std::vector<int64_t> ids;
  std::vector<int64_t> offsets;  // starts + 1
  std::vector<uint8_t> errors;   // per start: bit n-1, walk Nn wrote NAVIGATION ERROR
};

// A walk state for one navigation: a spare one, else a new one. Throws
// std::bad_alloc.
WalkState *borrow_state(marvot_network &network);

// Gives the state back for another navigation, or frees it when the spares
// are full.
void return_state(marvot_network &network, WalkState *state);

// Loads by `options` from the file at `path`, or from `text` when `path`
// is null, into a new network. Throws std::bad_alloc.
marvot_status open_network(const char *path, const char *text, size_t size,
                           const marvot_options *options, marvot_network **network);

#endif  // MARVOT_SRC_API_PROGRAM_NETWORK_H_
