// Reach id lists, the navigation stage and its four walks.
#ifndef MARVOT_INCLUDE_NAVIGATION_H_
#define MARVOT_INCLUDE_NAVIGATION_H_

#include <cstdint>

#include "run_state.h"

// A new empty list with room for 50,000 entries.
IdList create_id_list();

// Appends `reach`, raising the capacity by 50,000 when the count reaches a
// multiple of 50,000.
void append_id(IdList &list, ReachId reach);

// Empties the list and its membership index; the storage stays.
void clear_id_list(IdList &list);

// 1 when `reach` is on the list, else 0.
int16_t list_holds(IdList &list, ReachId reach);

// 1 when `reach` was on the list already; otherwise 0, and it is appended.
int16_t list_add(IdList &list, ReachId reach);

// 1 when `reach` is on the visited list, else 0.
int16_t is_visited(RunState &state, ReachId reach);

// 1 when `reach` is on the pending list, else 0.
int16_t is_pending(RunState &state, ReachId reach);

// 1 when `reach` was already on the visited list. Otherwise 0, and with
// `add` equal to 1 the reach is appended to the visited list.
int16_t visit(RunState &state, ReachId reach, int16_t add);

// Adds `id` to the set; returns false when it was there already.
bool set_insert(IdSet &set, ReachId id);

// True when `id` is in the set.
bool set_holds(const IdSet &set, ReachId id);

// Starts loading what a test of `id` will read.
void set_prefetch(const IdSet &set, ReachId id);

// Takes `id` out of the set, if it is there.
void set_erase(IdSet &set, ReachId id);

// Empties the set, given every id inserted since it was last empty (`held`,
// `count` of them); its room stays.
void set_clear(IdSet &set, const ReachId *held, size_t count);

// The navigation stage: creates the visited and pending lists and runs the
// walks whose flags are set, in the order N01, N02, N03, N04.
void navigate(RunState &state, ReachId start);

// Runs the walks whose flags are set, in the order N01, N02, N03, N04, on
// lists that navigate created (or that a caller emptied).
void run_walks(RunState &state, ReachId start);

// N01: downstream along the main path.
void walk_downstream_main(RunState &state, ReachId start);

// N02: upstream along the main path.
void walk_upstream_main(RunState &state, ReachId start);

// N03: upstream with every tributary, within the walk budget.
void walk_upstream_tributaries(RunState &state, ReachId start);

// N04: downstream with every divergence.
void walk_downstream_divergences(RunState &state, ReachId start);

// Link examinations a branching walk may make on `table`: 30 per record.
int64_t walk_budget(const FlowTable &table);

#endif  // MARVOT_INCLUDE_NAVIGATION_H_
