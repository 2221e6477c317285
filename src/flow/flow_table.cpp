// The sorted table that the check command examines, from loaded records,
// and one line read as such a record.
#include "flow.h"
#include "flow_text.h"

void flow_table_of(const FlowRecords &records, FlowTable &table) {
  table = FlowTable{};
  table.records.resize(static_cast<size_t>(records.count));
  for (size_t i = 0; i < table.records.size(); ++i) {
    FlowRecord &r = table.records[i];
    r.from_id = static_cast<int32_t>(records.from_id[i]);
    r.to_id = static_cast<int32_t>(records.to_id[i]);
    r.branch_level = records.branch_level[i];
    r.flow_code = records.flow_code[i];
    r.ordinal = static_cast<int32_t>(i);
  }
  table.last_index = static_cast<int32_t>(records.count - 1);
}

int parse_flow_line(const char *text, size_t size, FlowRecord &record) {
  int64_t from = 0, to = 0;
  const int found = parse_record_line(text, size, 32, from, to, record.branch_level, record.flow_code);
  record.from_id = static_cast<int32_t>(from);
  record.to_id = static_cast<int32_t>(to);
  return found;
}
