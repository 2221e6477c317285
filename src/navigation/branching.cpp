// The branching walks: upstream with every tributary (N03) and downstream
// with every divergence (N04). One algorithm; the walks differ in the key of
// the run, the far end of a link, the admission test and the log.
#include "flow.h"
#include "navigation.h"
#include "output.h"

namespace {

inline bool is_main_kind(const FlowRecord &link) {
  return link.flow_code == 714 || (link.flow_code == 709 && link.branch_level == 0);
}

inline bool is_branch(const FlowRecord &link) {
  return link.flow_code == 709 && link.branch_level != 0;
}

// The walks are chains of cache misses on tables far larger than the
// cache: the run of the reach chosen next is found, and its first record
// and what the walk will test there start loading, while this reach's
// remaining links are examined.
inline int32_t run_ahead(const FlowOrdering &order, const IdSet &visited, ReachId reach) {
  set_prefetch(visited, reach);
  const int32_t first = reach == 0 ? -1 : find_run(order.runs, reach);
  if (first >= 0) prefetch(&order.records[static_cast<size_t>(first)]);
  return first;
}

// Entries further down a queue start loading as one is taken: the slots
// of the fourth entry ahead, and the first record of the second, whose run
// slot the take before last started loading. Most queued reaches are
// headwaters or short tributaries, so takes come quickly one after another.
inline void queue_ahead(const FlowOrdering &order, const IdSet &visited,
                        const IdList &queue, int32_t cursor) {
  if (cursor + 4 <= queue.last_index) {
    const ReachId far = queue.ids[static_cast<size_t>(cursor + 4)];
    set_prefetch(visited, far);
    prefetch_run(order.runs, far);
  }
  if (cursor + 2 <= queue.last_index) {
    const ReachId near = queue.ids[static_cast<size_t>(cursor + 2)];
    const int32_t first = near == 0 ? -1 : find_run(order.runs, near);
    if (first >= 0) prefetch(&order.records[static_cast<size_t>(first)]);
  }
}

}  // namespace

// The admission test is the pending list: a reach queued once, waiting or
// taken, is neither chosen nor queued again, but a reach reached again by a
// braid is walked again, and its links count against the budget again. That
// budget is what ends the walk on a cycle.
void walk_upstream_tributaries(RunState &state, ReachId start) {
  clear_id_list(state.visited);
  const std::vector<FlowRecord> &records = state.flow.by_to.records;
  const int32_t last = state.flow.last_index;
  IdList &pending = state.pending;
  const int64_t budget = walk_budget(state.flow);
  const FlowOrdering &order = state.flow.by_to;
  ReachId current = start;
  int32_t cursor = -1;
  int64_t links = 0;
  int32_t next_run = first_by_to(state.flow, start);
  while (cursor <= pending.last_index && links <= budget) {
    if (visit(state, current, 1) == 0) write_result(state, current);
    const ReachId key = current;
    int32_t i = next_run;
    current = 0;
    next_run = -1;
    for (; i >= 0 && i <= last && records[static_cast<size_t>(i)].to_id == key && links <= budget;
         ++i, ++links) {
      const FlowRecord &link = records[static_cast<size_t>(i)];
      if (!is_main_kind(link) && !is_branch(link)) continue;
      prefetch_run(order.runs, link.from_id);
      if (is_pending(state, link.from_id) == 1) continue;
      // Choosing reach 0 chooses nothing, so a later main link still can.
      if (is_main_kind(link) && current == 0) {
        current = link.from_id;
        next_run = run_ahead(order, state.visited.index, current);
      } else {
        append_id(pending, link.from_id);
      }
    }
    if (current == 0 && ++cursor <= pending.last_index) {
      current = pending.ids[static_cast<size_t>(cursor)];
      next_run = first_by_to(state.flow, current);
      queue_ahead(order, state.visited.index, pending, cursor);
    }
  }
  if (links > budget) {
    log_message(state, Message::kNavigationError);
    state.navigation_errors |= 4;
  }
}

// The walk admits a reach it has not stood on itself, whatever earlier walks
// of the call output, so that divergences below their reaches are still
// found; whether a reach is output is still the visited list's answer. A
// reach queued twice is walked once: later copies are passed over, so each
// link is examined at most once.
void walk_downstream_divergences(RunState &state, ReachId start) {
  const std::vector<FlowRecord> &records = state.flow.by_from.records;
  const int32_t last = state.flow.last_index;
  IdList &queue = state.divergences;
  if (queue.capacity == 0) queue = create_id_list();
  else clear_id_list(queue);
  IdList &stood = state.stood;
  clear_id_list(stood);
  const int64_t budget = walk_budget(state.flow);
  const FlowOrdering &order = state.flow.by_from;
  ReachId current = start;
  int32_t cursor = -1;
  int64_t links = 0;
  int32_t next_run = first_by_from(state.flow, start);
  while (cursor <= queue.last_index && links <= budget) {
    list_add(stood, current);
    if (visit(state, current, 1) == 0) {
      log_message(state, Message::kOutputRoid, {current});
      write_result(state, current);
    }
    const ReachId key = current;
    int32_t i = next_run;
    current = 0;
    next_run = -1;
    for (; i >= 0 && i <= last && records[static_cast<size_t>(i)].from_id == key && links <= budget;
         ++i, ++links) {
      const FlowRecord &link = records[static_cast<size_t>(i)];
      if (!is_main_kind(link) && !is_branch(link)) continue;
      prefetch_run(order.runs, link.to_id);
      if (list_holds(stood, link.to_id) == 1) continue;
      if (is_main_kind(link) && current == 0) {
        current = link.to_id;
        next_run = run_ahead(order, state.visited.index, current);
      } else {
        append_id(queue, link.to_id);
      }
    }
    if (current == 0) {
      do {
        ++cursor;
      } while (cursor <= queue.last_index &&
               list_holds(stood, queue.ids[static_cast<size_t>(cursor)]) == 1);
      if (cursor <= queue.last_index) {
        current = queue.ids[static_cast<size_t>(cursor)];
        next_run = first_by_from(state.flow, current);
        queue_ahead(order, state.visited.index, queue, cursor);
      }
    }
  }
  if (links > budget) {
    log_message(state, Message::kNavigationError);
    state.navigation_errors |= 8;
  }
}
