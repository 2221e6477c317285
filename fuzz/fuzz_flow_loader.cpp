// Fuzz target: the flow table loader on arbitrary bytes. The bytes go to a
// scratch file, are read as dflow.txt is, ordered for every combination of
// walks, and searched; every answer is checked against a plain scan.

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "flow/flow.h"
#include "reference.h"
#include "test_support.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

const std::string &scratch_file() {
  // Removed with its folder when the fuzzer exits.
  static const ScratchDir dir;
  static const std::string path = dir.path + "dflow.txt";
  return path;
}

// Reaches worth asking about: every id in the table, its neighbours (mostly
// absent), 0 and the 32-bit limits.
std::set<ReachId> probe_reaches(const std::vector<FlowRecord> &records) {
  std::set<ReachId> reaches = {0, 1, -1, INT32_MIN, INT32_MAX, INT32_MIN + 1, INT32_MAX - 1};
  for (const FlowRecord &r : records) {
    for (int32_t id : {r.from_id, r.to_id}) {
      reaches.insert(id);
      reaches.insert(static_cast<int32_t>(static_cast<uint32_t>(id) + 1u));
      reaches.insert(static_cast<int32_t>(static_cast<uint32_t>(id) - 1u));
    }
  }
  return reaches;
}

// What the lookups must answer for each probed reach in one ordering.
struct Expected {
  std::vector<FlowRecord> sorted;
  std::map<ReachId, std::pair<int32_t, int32_t>> answers;  // first, chosen
};

Expected expected_ordering(const ref::Load &load, bool by_to, const std::set<ReachId> &reaches) {
  Expected e;
  e.sorted = ref::ordered(load.records, by_to);
  std::map<ReachId, int32_t> first;
  for (size_t i = e.sorted.size(); i-- > 0;) first[ref::key_of(e.sorted[i], by_to)] = static_cast<int32_t>(i);
  for (ReachId reach : reaches) {
    const auto at = first.find(reach);
    const int32_t scan = reach == 0 || at == first.end() ? -1 : at->second;
    const int32_t chosen = by_to ? ref::upstream_main(e.sorted, reach) : ref::downstream_main(e.sorted, reach);
    e.answers[reach] = {scan, chosen};
  }
  return e;
}

void check_ordering(const FlowTable &table, const Expected &e, bool by_to, bool built) {
  const FlowOrdering &ordering = by_to ? table.by_to : table.by_from;
  if (!built) require(ordering.records.empty());
  else require(ref::same_records(ordering.records, e.sorted));
  for (const auto &[reach, answer] : e.answers) {
    const int32_t first = by_to ? first_by_to(table, reach) : first_by_from(table, reach);
    require(first == (built ? answer.first : -1));
    if (!built) continue;
    if (by_to) require(next_upstream_main(table, reach) == answer.second);
    else require(next_downstream_main(table, reach) == answer.second);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &path = scratch_file();
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  require(write_file(path, bytes));

  const ref::Load expected = ref::load_flow(bytes);

  // The thread count and the window come from the input's size, so that
  // the mutations visit pieces and windows of every shape.
  LoadOptions options;
  options.keep_line_numbers = true;
  options.workers = 1 + static_cast<int>((size >> 3) % 4);
  options.window_bytes = size_t{64} << ((size >> 5) % 8);
  FlowRecords records;
  LoadStats load;
  require(load_flow_records(path, options, records, load) == LoadStatus::kLoaded);
  require(ref::same_records(records, expected.records));
  require(load.skipped == expected.skipped);
  require(load.record_lines == expected.record_lines);
  require(load.skipped_lines == expected.skipped_lines);
  FlowTable loaded;
  flow_table_of(records, loaded);

  const std::set<ReachId> reaches = probe_reaches(expected.records);
  const Expected from_order = expected_ordering(expected, false, reaches);
  const Expected to_order = expected_ordering(expected, true, reaches);
  // Which orderings to build, and whether the load order is kept, comes
  // from the input's size: one sort per run keeps the target fast, and the
  // mutations that change the size visit every combination.
  const bool by_from = (size & 1) != 0;
  const bool by_to = (size & 2) != 0;
  const bool keep_load_order = (size & 4) != 0;
  sort_flow_table(loaded, by_from, by_to, keep_load_order);
  require(loaded.last_index == static_cast<int32_t>(expected.records.size()) - 1);
  // The load order stays unless an ordering replaces it.
  if (keep_load_order || (!by_from && !by_to)) require(ref::same_records(loaded.records, expected.records));
  else require(loaded.records.empty());
  check_ordering(loaded, from_order, false, by_from);
  check_ordering(loaded, to_order, true, by_to);
  return 0;
}
