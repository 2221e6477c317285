// What every walk does with a reach it outputs. Internal to src/navigation.
#ifndef MARVOT_SRC_NAVIGATION_WALK_OUTPUT_H_
#define MARVOT_SRC_NAVIGATION_WALK_OUTPUT_H_

#include "navigation.h"
#include "output.h"

inline int64_t label_of(const Network &net, const WalkState &state, Reach r) {
  return r == net.slots ? state.extra_id : net.ids[r];
}

// Appends the reach to the results; reach 0 is never written.
inline void output_reach(WalkOutput &out, int64_t id) {
  if (id == 0) return;
  if (out.results != nullptr) {
    writer_put_int(*out.results, id);
    writer_put(*out.results, "\n", 1);
  } else if (out.collected != nullptr) {
    out.collected->push_back(id);
  }
}

inline void log_walk(WalkOutput &out, Message id, std::initializer_list<MessageArg> args = {}) {
  if (out.messages != nullptr) write_message(*out.messages, id, args);
}

#endif  // MARVOT_SRC_NAVIGATION_WALK_OUTPUT_H_
