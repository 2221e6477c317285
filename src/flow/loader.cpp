// The load stage: reading dflow.txt into the call's network, with the log
// lines of the message catalogue.
#include <cerrno>
#include <new>

#include "base/call_status.h"
#include "flow/flow.h"
#include "output/output.h"

namespace {

// The crew's threads are joined first: none is left behind the process end.
[[noreturn]] void fail_load(RunState &state, WorkerCrew &crew) {
  crew.disband();
  state.message_file.reset();
  // A host that must survive gets the same files: the driver closes the
  // results file, which writes out what the process end writes out.
  if (state.table_failure == TableFailure::kReturn) throw CallStopped{kCallWouldEndProcess};
  end_process(1, state.open_writers);
}

// No memory or no descriptor to open the table is the host's lack, not the
// table's fault: the call returns instead of ending the process.
bool is_lack_of_resources(int error) {
  return error == ENOMEM || error == EMFILE || error == ENFILE;
}

}  // namespace

void Read_all(RunState &state) {
  log_message(state, Message::kReadingFlow);
  const std::string &path = state.flow_path;
  log_message(state, Message::kFlowPath, {path});
  // One crew for every stage of the load, from the read to the runs.
  WorkerCrew crew(state.workers);
  LoadOptions options;
  options.id_width = 32;
  options.workers = state.workers;
  options.crew = &crew;
  FlowRecords records;
  LoadStats stats;
  const LoadStatus status = load_flow_records(path, options, records, stats);
  if (status == LoadStatus::kNotOpened && is_lack_of_resources(stats.error)) {
    if (stats.error == ENOMEM) throw std::bad_alloc();
    log_message(state, Message::kNoDescriptor, {path});
    throw CallStopped{kCallOutOfMemory};
  }
  if (status == LoadStatus::kNotOpened) {
    log_message(state, Message::kFlowNotOpened, {path});
    log_message(state, Message::kFlowNotOpenedEnd);
    fail_load(state, crew);
  }
  // A read error is not the end of the file: no walk runs on part of a table.
  if (status == LoadStatus::kReadFailed) {
    log_message(state, Message::kInputIncomplete, {path});
    throw CallStopped{kCallIncomplete};
  }
  if (stats.skipped > 0) log_message(state, Message::kSkippedLines, {stats.skipped});
  if (records.count == 0) {
    log_message(state, Message::kNoRecords);
    fail_load(state, crew);
  }
  const int64_t count = records.count;
  log_message(state, Message::kRecordsRead, {count});
  log_message(state, Message::kSubscripts, {count - 1});
  log_message(state, Message::kLoadEnd);
  const NetworkParts parts = parts_for_walks(walk_set(state.checks));
  build_network(records, options.id_width, crew, parts, state.network);
}
