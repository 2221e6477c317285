// The exported function: the one place where storage failure, and in fuzz
// builds the process end, are caught and turned into a return value.
#include <new>

#include "entry.h"
#include "marvot_navigate.h"
#include "output.h"

extern "C" MARVOT_API int32_t MARVOT_CALL drainnavigation(const char *request) {
  if (request == nullptr) return kCallBadRequest;
  RunState state;
  try {
    return run_request(state, request);
  } catch (const std::bad_alloc &) {
    // Report into the message file when it is open, and write nothing after.
    if (state.message_file) {
      log_message(state, Message::kOutOfMemory);
      state.message_file.reset();
    }
    state.results_file.reset();
    return kCallOutOfMemory;
#if defined(MARVOT_END_PROCESS_UNWINDS)
  } catch (const ProcessEnd &end) {
    state.message_file.reset();
    state.results_file.reset();
    return kProcessEnded + end.status;
#endif
  }
}
