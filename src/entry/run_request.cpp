// The request driver: one request, one run.
#include "entry.h"
#include "flow.h"
#include "navigation.h"
#include "output.h"

int32_t run_request(RunState &state, std::string_view text) {
  Request request;
  if (!split_request(text, request)) return kCallBadRequest;
  ReachId start = decimal_to_int(request.reach.data(),
                                 request.reach.data() + request.reach.size());
  const std::string message = message_path(request);
  state.message_file.reset(open_writer(message));
  if (!state.message_file) return kCallNoMessageFile;

  state.checks = parse_checks(request.checks);
  log_message(state, Message::kEcho,
              {request.checks, start, request.cu, request.data_path, message,
               request.view_name});
  state.data_prefix = data_prefix(request);
  state.results_path = state.data_prefix + "results.txt";
  log_message(state, Message::kPaths, {state.data_prefix, state.results_path});

  state.results_file.reset(open_writer(state.results_path));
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
  navigate(state.network, state.walk, walk_checks(state.checks), start, out);
  log_message(state, Message::kNavigationCompleted);
  state.message_file.reset();
  state.results_file.reset();
  return kCallDone;
}
