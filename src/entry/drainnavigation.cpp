// The exported function: the one place where storage failure, a stage that
// cannot go on, and in fuzz builds the process end, are caught and turned
// into a return value.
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
    log_message(state, Message::kOutOfMemory);
    state.message_file.reset();
    state.results_file.reset();
    return kCallOutOfMemory;
  } catch (const CallStopped &stop) {
    // The stage that stopped has logged why.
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
