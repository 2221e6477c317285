// The mainstem walks: one chosen link per reach, downstream (N01) or
// upstream (N02). The choice of each reach is made when the network is
// built.
#include "navigation/walk_output.h"

namespace {

// Goes on past reaches that an earlier walk output, and ends at a reach
// that has no chosen link. A chosen link back to a reach this walk already
// stood on would loop for ever: the walk reports it and ends there.
void walk_mainstem(const Network &net, const LinkRuns &runs, WalkState &state, Reach start,
                   WalkOutput &out, Message output_line) {
  ReachSet &stood = state.stood;
  clear_reach_set(stood);
  Reach current = start;
  CancelLooks looks(out.cancel);
  for (;;) {
    looks.step();
    set_add(stood, current);
    if (set_add(state.visited, current)) {
      const int64_t id = label_of(net, state, current);
      log_walk(out, output_line, {id});
      output_reach(out, id);
    }
    const Reach next = runs.main != nullptr ? runs.main[current] : kNoReach;
    if (next == kNoReach) return;
    if (set_has(stood, next)) {
      log_walk(out, Message::kNavigationError);
      out.navigation_errors |= out.walk;
      return;
    }
    current = next;
  }
}

}  // namespace

void walk_downstream_main(const Network &net, WalkState &state, Reach start, WalkOutput &out) {
  walk_mainstem(net, net.down, state, start, out, Message::kOutputRoidN01);
}

void walk_upstream_main(const Network &net, WalkState &state, Reach start, WalkOutput &out) {
  walk_mainstem(net, net.up, state, start, out, Message::kOutputRoid);
}
