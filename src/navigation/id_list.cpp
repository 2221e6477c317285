// Reach id lists: entries in order of appending, with a membership index
// beside them that answers exactly what a scan of the entries would.
#include "navigation.h"

namespace {

constexpr int32_t kListStep = 50000;

}  // namespace

IdList create_id_list() {
  IdList list;
  list.ids.reserve(kListStep);
  list.capacity = kListStep;
  return list;
}

void append_id(IdList &list, ReachId reach) {
  ++list.last_index;
  // The count alone decides: the append that brings it to a multiple of
  // 50,000 raises the capacity, so a list always has a free entry.
  if ((list.last_index + 1) % kListStep == 0) list.capacity += kListStep;
  if (list.ids.size() == list.ids.capacity()) reserve_large(list.ids, 2 * list.ids.size());
  list.ids.push_back(reach);
}

void clear_id_list(IdList &list) {
  set_clear(list.index, list.ids.data(), static_cast<size_t>(list.indexed_through + 1));
  list.last_index = -1;
  list.ids.clear();
  list.indexed_through = -1;
}

namespace {

// Lists that nothing searches never pay for an index.
void bring_index_up_to_date(IdList &list) {
  while (list.indexed_through < list.last_index)
    set_insert(list.index, list.ids[static_cast<size_t>(++list.indexed_through)]);
}

}  // namespace

int16_t list_holds(IdList &list, ReachId reach) {
  bring_index_up_to_date(list);
  return set_holds(list.index, reach) ? 1 : 0;
}

int16_t is_visited(RunState &state, ReachId reach) { return list_holds(state.visited, reach); }

int16_t is_pending(RunState &state, ReachId reach) { return list_holds(state.pending, reach); }

int16_t list_add(IdList &list, ReachId reach) {
  // One probe both tests and records the reach.
  bring_index_up_to_date(list);
  if (!set_insert(list.index, reach)) return 1;
  append_id(list, reach);
  list.indexed_through = list.last_index;
  return 0;
}

int16_t visit(RunState &state, ReachId reach, int16_t add) {
  if (add != 1) return is_visited(state, reach);
  return list_add(state.visited, reach);
}
