// What every walk does with a reach it outputs. Internal to src/navigation.
#ifndef MARVOT_NAVIGATION_WALK_OUTPUT_H_
#define MARVOT_NAVIGATION_WALK_OUTPUT_H_

#include "base/bits.h"
#include "base/call_status.h"
#include "navigation/navigation.h"
#include "output/output.h"

inline int64_t label_of(const Network &net, const WalkState &state, Reach r) {
  return r == net.slots ? state.extra_id : net.ids[r];
}

// Appends the reach to the results; reach 0 is never written. A walk that
// went on past a failed results file would output into a file that has
// lost lines.
inline void output_reach(WalkOutput &out, int64_t id) {
  if (id == 0) return;
  if (out.results != nullptr) {
    writer_put_int(*out.results, id);
    writer_put(*out.results, "\n", 1);
    if (out.results->failed) {
      if (out.messages != nullptr) write_message(*out.messages, Message::kOutputIncomplete, {out.results_path});
      throw CallStopped{kCallIncomplete};
    }
  } else if (out.collected != nullptr) {
    out.collected->push_back(id);
  }
}

// Reaches that N03 outputs without a log line wait until it ends: the walk
// then steps from reach to reach without waiting on each one's id, and the
// ids load and are formatted all at once, by the threads the output may
// use. N03 empties the visited list as it starts, so the reaches it output
// are the visited list's members in order, and they are written from there.
void write_unwritten(const Network &net, WalkState &state, WalkOutput &out);

// Reaches of the visited list are formatted in slices of this many.
constexpr size_t kSliceReaches = size_t{1} << 16;

// Hands the first `filled` reaches of the visited list, whole slices, to
// the thread that writes them while the walk goes on.
void publish_unwritten(WalkOutput &out, size_t filled);

// N03 has just added a reach to the visited list.
inline void output_later(const WalkState &state, WalkOutput &out) {
  const size_t filled = state.visited.held.size();
  if (out.stream != nullptr && filled % kSliceReaches == 0) publish_unwritten(out, filled);
}

// Runs walk(context), N03, whose reaches wait in the visited list, and
// writes them as write_unwritten does, byte for byte: where the output may use two
// threads and goes to a results file, a second thread formats and writes
// each slice as the walk fills it, so that only the last slice is left
// when the walk ends. Whatever the walk throws is thrown here, once the
// second thread has stopped.
void walk_then_write(const Network &net, WalkState &state, WalkOutput &out,
                     void (*walk)(void *context), void *context);

inline void log_walk(WalkOutput &out, Message id, std::initializer_list<MessageArg> args = {}) {
  if (out.messages != nullptr) write_message(*out.messages, id, args);
}

#endif  // MARVOT_NAVIGATION_WALK_OUTPUT_H_
