// The searches over the flow table, and the two choosers of the mainstem
// walks.
#include "flow/flow.h"

int32_t first_by_from(const FlowTable &table, int64_t reach) {
  // Reach 0 is no reach, even where records carry the key 0.
  if (reach == 0) return -1;
  return find_run(table.by_from.runs, reach);
}

int32_t first_by_to(const FlowTable &table, int64_t reach) {
  if (reach == 0) return -1;
  return find_run(table.by_to.runs, reach);
}

// The last main-path link of the run (709 at level 0, or 714 at any level);
// failing that the last 709 link at level exactly 1; failing that the first
// link of the run, so that a reach some link leaves is never a dead end.
int32_t next_downstream_main(const FlowTable &table, int64_t reach) {
  const int32_t first = first_by_from(table, reach);
  if (first < 0) return -1;
  const std::vector<FlowRecord> &r = table.by_from.records;
  const int32_t last = table.last_index;
  int32_t choice = -1;
  for (int32_t i = first; i <= last && r[static_cast<size_t>(i)].from_id == reach; ++i) {
    const FlowRecord &link = r[static_cast<size_t>(i)];
    if (link.flow_code == 714 || (link.flow_code == 709 && link.branch_level == 0)) choice = i;
  }
  if (choice >= 0) return choice;
  for (int32_t i = first; i <= last && r[static_cast<size_t>(i)].from_id == reach; ++i) {
    const FlowRecord &link = r[static_cast<size_t>(i)];
    if (link.flow_code == 709 && link.branch_level == 1) choice = i;
  }
  return choice >= 0 ? choice : first;
}

// A 714 link replaces any earlier choice; a 709 link replaces it only when
// its level is below the lowest 709 level met so far (starting at 999), so
// of equal lowest levels the first stays chosen. Other codes never qualify.
int32_t next_upstream_main(const FlowTable &table, int64_t reach) {
  const int32_t first = first_by_to(table, reach);
  if (first < 0) return -1;
  const std::vector<FlowRecord> &r = table.by_to.records;
  int32_t choice = -1;
  int32_t lowest = 999;
  for (int32_t i = first; i <= table.last_index && r[static_cast<size_t>(i)].to_id == reach; ++i) {
    const FlowRecord &link = r[static_cast<size_t>(i)];
    if (link.flow_code == 714) {
      choice = i;
    } else if (link.flow_code == 709 && link.branch_level < lowest) {
      choice = i;
      lowest = link.branch_level;
    }
  }
  return choice;
}
