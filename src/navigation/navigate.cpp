// The navigation stage: the lists, then each selected walk in code order.
#include "navigation.h"

void navigate(RunState &state, ReachId start) {
  state.visited = create_id_list();
  state.pending = create_id_list();
  run_walks(state, start);
}

void run_walks(RunState &state, ReachId start) {
  if (state.checks.n01 != 0) walk_downstream_main(state, start);
  if (state.checks.n02 != 0) walk_upstream_main(state, start);
  if (state.checks.n03 != 0) walk_upstream_tributaries(state, start);
  if (state.checks.n04 != 0) walk_downstream_divergences(state, start);
}

int64_t walk_budget(const FlowTable &table) {
  return 30 * (static_cast<int64_t>(table.last_index) + 1);
}
