// The request driver: one request, one run, and the one place where storage
// failure, a stage that cannot go on, and in fuzz builds the process end,
// are caught and turned into a return value.
#include <new>

#include "base/bits.h"
#include "entry/entry.h"
#include "flow/flow.h"
#include "navigation/navigation.h"
#include "output/output.h"

namespace {

// True when two of the call's files are one: the flow table and an output,
// or the two outputs. Only files that exist can be compared, so this runs
// before anything is created; a path not there yet names no file of the
// others.
bool names_one_file_twice(const std::string &flow, const std::string &messages,
                          const std::string &results) {
  FileIdentity f, m, r;
  const bool has_f = file_identity(flow, f);
  const bool has_m = file_identity(messages, m);
  const bool has_r = file_identity(results, r);
  return (has_f && has_m && f == m) || (has_f && has_r && f == r) || (has_m && has_r && m == r);
}

// True when the results path names the message file just created: two
// links to one file that did not exist before the call.
bool results_is_message_file(const TextWriter &messages, const std::string &results) {
  FileIdentity m, r;
  return writer_identity(messages, m) && file_identity(results, r) && m == r;
}

}  // namespace

int32_t run_request(RunState &state, std::string_view text) {
  Request request;
  if (!split_request(text, request)) return kCallBadRequest;
  ReachId start = decimal_to_int(request.reach.data(),
                                 request.reach.data() + request.reach.size());
  // The three paths of the call, formed here alone.
  const std::string message = message_path(request);
  state.data_prefix = data_prefix(request);
  state.flow_path = state.data_prefix + "dflow.txt";
  state.results_path = state.data_prefix + "results.txt";
  if (names_one_file_twice(state.flow_path, message, state.results_path)) return kCallSameFile;
  state.message_file.reset(open_writer(message, nullptr, &state.open_writers));
  if (!state.message_file) return kCallNoMessageFile;
  if (results_is_message_file(*state.message_file, state.results_path)) return kCallSameFile;

  state.checks = parse_checks(request.checks);
  log_message(state, Message::kEcho,
              {request.checks, start, request.cu, request.data_path, message,
               request.view_name});
  log_message(state, Message::kPaths, {state.data_prefix, state.results_path});

  state.results_file.reset(open_writer(state.results_path, nullptr, &state.open_writers));
  if (!state.results_file) {
    log_message(state, Message::kOutputNotOpened, {state.results_path});
    state.message_file.reset();
    return kCallNoResultsFile;
  }
  write_results_header(*state.results_file);

  Read_all(state);
  log_message(state, Message::kReadAllCompleted);
  WalkOutput out;
  out.results = state.results_file.get();
  out.messages = state.message_file.get();
  out.results_path = state.results_path;
  out.workers = state.workers;
  navigate(state.network, state.walk, walk_set(state.checks), start, out);
  return finish_files(state);
}

int32_t answer_request(const char *request, TableFailure on_table_failure) {
  if (request == nullptr) return kCallBadRequest;
  RunState state;
  state.table_failure = on_table_failure;
  // The one reading of the thread count in a call: every stage takes it
  // from the state.
  state.workers = worker_count();
  try {
    return run_request(state, request);
  } catch (const std::bad_alloc &) {
    // Report into the message file when it is open, and write nothing after.
    log_message(state, Message::kOutOfMemory);
    state.message_file.reset();
    state.results_file.reset();
    return kCallOutOfMemory;
  } catch (const CallStopped &stop) {
    // The stage that stopped has logged why. Closing the results file
    // writes out what the process end would have written out.
    state.message_file.reset();
    state.results_file.reset();
    return stop.status;
#if defined(MARVOT_END_PROCESS_UNWINDS)
  } catch (const ProcessEnd &end) {
    state.message_file.reset();
    state.results_file.reset();
    return kProcessEnded + end.status;
#endif
  }
}
