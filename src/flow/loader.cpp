// The load stage: reading dflow.txt into the flow table.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "entry.h"
#include "flow.h"
#include "output.h"

namespace {

// The shortest line that holds a record, "1,2,0,7" and its line feed: the
// file's size over it bounds the number of records, so the table's room is
// reserved once and never copied. Room that no record fills is never
// touched and takes no memory.
constexpr int64_t kShortestRecordLine = 8;

// The size is only a bound, and can be far off: a 0x1A ends the file where
// it stands, so a file of 100 GB may hold two records, and wide lines hold
// fewer. Beyond this many records the room is not reserved ahead but grows
// as they come, so that no file asks for room its records do not need.
constexpr int64_t kMostRecordsReserved = int64_t{1} << 24;

bool is_blank_line(const char *text, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (!is_blank_char(text[i])) return false;
  return true;
}

[[noreturn]] void fail_load(RunState &state) {
  state.message_file.reset();
  end_process(1);
}

// No memory or no descriptor to open the table is the host's lack, not the
// table's fault: the call returns instead of ending the process.
bool is_lack_of_resources(int error) {
  return error == ENOMEM || error == EMFILE || error == ENFILE;
}

}  // namespace

int parse_flow_line(const char *text, size_t size, FlowRecord &record) {
  const char *p = text;
  const char *end = text + size;
  int32_t values[4] = {0, 0, 0, 0};
  int found = 0;
  while (found < 4) {
    while (p < end && *p == ',') ++p;  // a run of commas is one separator
    if (p == end) break;
    values[found++] = parse_decimal(p, end);
    // A field ends at its comma; what follows the number in it is ignored.
    if (p < end && *p != ',') {
      const void *comma = std::memchr(p, ',', static_cast<size_t>(end - p));
      p = comma != nullptr ? static_cast<const char *>(comma) : end;
    }
  }
  // The file gives the branch level before the flow code.
  record.from_id = values[0];
  record.to_id = values[1];
  record.branch_level = values[2];
  record.flow_code = values[3];
  return found;
}

void read_flow_records(TextReader &reader, FlowTable &table, FlowLoad &load) {
  std::vector<FlowRecord> &records = table.records;
  records.clear();
  // The size is a hint: a sparse file, or one that a 0x1A ends early, may
  // ask for room that is not there, and then the table grows from little.
  if (reader.size_hint > 0)
    try_reserve_large(records, static_cast<size_t>(std::min(reader.size_hint / kShortestRecordLine + 1,
                                                            kMostRecordsReserved)));
  int64_t count = 0;
  int64_t line_number = 0;
  LineView line;
  while (read_line(reader, line)) {
    ++line_number;
    if (line_number == 1) continue;  // the header, whatever it holds
    FlowRecord record{};
    if (parse_flow_line(line.text, line.size, record) < 4) {
      if (is_blank_line(line.text, line.size)) continue;
      // The count stops where the message's 32-bit number does.
      if (load.skipped < INT32_MAX) ++load.skipped;
      if (load.keep_line_numbers) load.skipped_lines.push_back(line_number);
      continue;
    }
    if (count == INT32_MAX) break;  // indexes are 32-bit
    record.ordinal = static_cast<int32_t>(count++);
    records.push_back(record);
    if (load.keep_line_numbers) load.record_lines.push_back(line_number);
  }
  table.last_index = static_cast<int32_t>(count - 1);
}

void load_flow_table(RunState &state, FlowLoad &load) {
  FlowTable &table = state.flow;
  table = FlowTable{};
  std::string path = state.data_prefix + "dflow.txt";
  log_message(state, Message::kFlowPath, {path});
  int error = 0;
  ReaderPtr reader(open_reader(path, &error));
  if (!reader && is_lack_of_resources(error)) {
    if (error == ENOMEM) throw std::bad_alloc();
    log_message(state, Message::kNoDescriptor, {path});
    throw CallStopped{kCallOutOfMemory};
  }
  if (!reader) {
    log_message(state, Message::kFlowNotOpened, {path});
    log_message(state, Message::kFlowNotOpenedEnd);
    fail_load(state);
  }
  read_flow_records(*reader, table, load);
  // A read error is not the end of the file: no walk runs on part of a table.
  if (reader->failed) {
    log_message(state, Message::kInputIncomplete, {path});
    throw CallStopped{kCallIncomplete};
  }
  reader.reset();
  const CheckFlags &c = state.checks;
  sort_flow_table(table, c.n01 != 0 || c.n04 != 0, c.n02 != 0 || c.n03 != 0,
                  false);
}

void Read_all(RunState &state) {
  log_message(state, Message::kReadingFlow);
  FlowLoad load;
  load_flow_table(state, load);
  if (load.skipped > 0) log_message(state, Message::kSkippedLines, {load.skipped});
  if (state.flow.last_index < 0) {
    log_message(state, Message::kNoRecords);
    fail_load(state);
  }
  log_message(state, Message::kRecordsRead, {state.flow.last_index + 1});
  log_message(state, Message::kSubscripts, {state.flow.last_index});
  log_message(state, Message::kLoadEnd);
}
