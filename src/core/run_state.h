// The state of one navigation call and the types that every stage shares.
#ifndef MARVOT_CORE_RUN_STATE_H_
#define MARVOT_CORE_RUN_STATE_H_

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/walk_state.h"
#include "base/walks.h"
#include "core/network.h"
#include "platform/platform.h"

// Identifies a reach; 0 means no reach.
using ReachId = int32_t;

// One 16-bit flag per check code, in the order of kWalks; a flag is set
// when it is not 0.
struct CheckFlags {
  int16_t flag[kWalkCount] = {};
};

// How a call ends where its table is missing or holds no record.
enum class TableFailure : uint8_t {
  kEndProcess,  // drainnavigation: the process ends with status 1
  kReturn,      // a host that must survive: the call returns 1
};

// Everything one call of drainnavigation builds; nothing outlives the call.
struct RunState {
  TableFailure table_failure = TableFailure::kEndProcess;
  int workers = 1;  // threads of the call, chosen once as it starts
  CheckFlags checks;
  std::string data_prefix;
  std::string flow_path;
  std::string results_path;
  OpenWriters open_writers;  // before the files, which leave it as they close
  std::unique_ptr<TextWriter, WriterCloser> message_file;
  std::unique_ptr<TextWriter, WriterCloser> results_file;
  Network network;
  WalkState walk;
};

// The walks that the check flags select.
inline WalkSet walk_set(const CheckFlags &c) {
  WalkSet walks = 0;
  for (size_t i = 0; i < kWalkCount; ++i)
    if (c.flag[i] != 0) walks |= kWalks[i].bit;
  return walks;
}

// The check flags of a set of walks.
inline CheckFlags flags_of_walks(WalkSet walks) {
  CheckFlags c;
  for (size_t i = 0; i < kWalkCount; ++i) c.flag[i] = (walks & kWalks[i].bit) != 0 ? 1 : 0;
  return c;
}

#endif  // MARVOT_CORE_RUN_STATE_H_
