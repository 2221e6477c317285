// The load stage: reading dflow.txt into the call's network, with the log
// lines of the message catalogue.
#include "flow.h"
#include "output.h"

namespace {

[[noreturn]] void fail_load(RunState &state) {
  state.message_file.reset();
  end_process(1);
}

}  // namespace

void Read_all(RunState &state) {
  log_message(state, Message::kReadingFlow);
  const std::string path = state.data_prefix + "dflow.txt";
  log_message(state, Message::kFlowPath, {path});
  LoadOptions options;
  options.id_width = 32;
  options.workers = worker_count();
  FlowRecords records;
  LoadStats stats;
  const LoadStatus status = load_flow_records(path, options, records, stats);
  if (status != LoadStatus::kLoaded) {
    log_message(state, Message::kFlowNotOpened, {path});
    log_message(state, Message::kFlowNotOpenedEnd);
    fail_load(state);
  }
  if (stats.skipped > 0) log_message(state, Message::kSkippedLines, {stats.skipped});
  if (records.count == 0) {
    log_message(state, Message::kNoRecords);
    fail_load(state);
  }
  const int64_t count = records.count;
  log_message(state, Message::kRecordsRead, {count});
  log_message(state, Message::kSubscripts, {count - 1});
  log_message(state, Message::kLoadEnd);
  const CheckFlags &c = state.checks;
  NetworkParts parts;
  parts.down = c.n01 != 0 || c.n04 != 0;
  parts.up = c.n02 != 0 || c.n03 != 0;
  build_network(records, options.id_width, options.workers, parts, state.network);
}
