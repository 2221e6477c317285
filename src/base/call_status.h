// What a call returns, and how a stage that cannot go on leaves it: below
// every folder, so that the loader, the walks and the file ends can stop a
// call without knowing the driver.
#ifndef MARVOT_BASE_CALL_STATUS_H_
#define MARVOT_BASE_CALL_STATUS_H_

#include <cstdint>

#include "marvot_navigate.h"

// What drainnavigation returns.
enum CallStatus : int32_t {
  kCallDone = 0,            // the call ran; the files tell how it went
  // Only where the process may not end (marvot_run_request): the table is
  // missing or holds no record, the files are as the process end leaves
  // them, and the call returns where drainnavigation ends the process.
  kCallWouldEndProcess = 1,
  kCallBadRequest = 2,      // null, or fewer than six fields: no file written
  kCallNoMessageFile = 3,   // the message file cannot be created
  kCallNoResultsFile = 4,   // the results file cannot be created
  kCallOutOfMemory = 5,     // storage or a file descriptor could not be obtained
  kCallIncomplete = 6,      // a file could not be written or read in full
  kCallSameFile = 7,        // the request names one file for two roles: none written
  // Only in builds whose process end unwinds (fuzzing): added to the exit
  // status that would have ended the process.
  kProcessEnded = 100,
};

// Thrown by a stage that cannot go on once it has logged why; the exported
// function, the one place that catches, returns `status`.
struct CallStopped {
  int32_t status;
};

static_assert(kCallDone == MARVOT_NAVIGATE_DONE &&
                  kCallWouldEndProcess == MARVOT_NAVIGATE_PROCESS_WOULD_END &&
                  kCallBadRequest == MARVOT_NAVIGATE_BAD_REQUEST &&
                  kCallNoMessageFile == MARVOT_NAVIGATE_NO_MESSAGE_FILE &&
                  kCallNoResultsFile == MARVOT_NAVIGATE_NO_RESULTS_FILE &&
                  kCallOutOfMemory == MARVOT_NAVIGATE_OUT_OF_MEMORY &&
                  kCallIncomplete == MARVOT_NAVIGATE_INCOMPLETE &&
                  kCallSameFile == MARVOT_NAVIGATE_SAME_FILE,
              "the call's statuses are those the host header lists");

#endif  // MARVOT_BASE_CALL_STATUS_H_
