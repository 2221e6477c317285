// The sorted table that the check command examines, from loaded records,
// and one line read as such a record.
#include "flow/flow.h"
#include "flow/flow_text.h"

void flow_table_of(const FlowRecords &records, FlowTable &table) {
  table = FlowTable{};
  table.records.resize(static_cast<size_t>(records.count));
  for (size_t i = 0; i < table.records.size(); ++i) {
    FlowRecord &r = table.records[i];
    r.from_id = records.from_id[i];
    r.to_id = records.to_id[i];
    r.branch_level = records.branch_level[i];
    r.flow_code = records.flow_code[i];
    r.ordinal = static_cast<int32_t>(i);
  }
  table.last_index = static_cast<int32_t>(records.count - 1);
}

int parse_flow_line(const char *text, size_t size, FlowRecord &record, int id_width) {
  return parse_record_line(text, size, id_width, record.from_id, record.to_id, record.branch_level,
                           record.flow_code);
}
