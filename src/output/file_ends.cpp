// How a call leaves its two files when the walks are done.
#include "base/call_status.h"
#include "output/output.h"

int32_t finish_files(RunState &state) {
  const bool results_whole = finish_writer(state.results_file.release());
  if (results_whole) log_message(state, Message::kNavigationCompleted);
  else log_message(state, Message::kOutputIncomplete, {state.results_path});
  const bool messages_whole = finish_writer(state.message_file.release());
  return results_whole && messages_whole ? kCallDone : kCallIncomplete;
}
