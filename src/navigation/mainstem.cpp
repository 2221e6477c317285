// The mainstem walks: one chosen link per reach, downstream (N01) or
// upstream (N02).
#include "flow.h"
#include "navigation.h"
#include "output.h"

namespace {

struct MainstemWalk {
  int32_t (*choose)(const FlowTable &, ReachId);
  bool upstream;  // go on with the chosen link's from_id, not its to_id
  Message output_line;
  uint8_t error_bit;
};

// Goes on past reaches that an earlier walk output, and ends at a reach
// the chooser gives no link for. A chosen link back to a reach this walk
// already stood on would loop for ever: the walk reports it and ends there.
void walk_mainstem(RunState &state, ReachId start, const MainstemWalk &walk) {
  const std::vector<FlowRecord> &records =
      walk.upstream ? state.flow.by_to.records : state.flow.by_from.records;
  IdList &stood = state.stood;
  clear_id_list(stood);
  ReachId current = start;
  for (;;) {
    list_add(stood, current);
    if (visit(state, current, 1) == 0) {
      log_message(state, walk.output_line, {current});
      write_result(state, current);
    }
    const int32_t link = current == 0 ? -1 : walk.choose(state.flow, current);
    if (link < 0) return;
    const FlowRecord &record = records[static_cast<size_t>(link)];
    const ReachId next = walk.upstream ? record.from_id : record.to_id;
    set_prefetch(state.visited.index, next);
    prefetch_run(walk.upstream ? state.flow.by_to.runs : state.flow.by_from.runs, next);
    if (list_holds(stood, next) == 1) {
      log_message(state, Message::kNavigationError);
      state.navigation_errors |= walk.error_bit;
      return;
    }
    current = next;
  }
}

}  // namespace

void walk_downstream_main(RunState &state, ReachId start) {
  walk_mainstem(state, start, {next_downstream_main, false, Message::kOutputRoidN01, 1});
}

void walk_upstream_main(RunState &state, ReachId start) {
  walk_mainstem(state, start, {next_upstream_main, true, Message::kOutputRoid, 2});
}
