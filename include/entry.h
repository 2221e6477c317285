// The request driver behind the exported function.
#ifndef MARVOT_INCLUDE_ENTRY_H_
#define MARVOT_INCLUDE_ENTRY_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "run_state.h"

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

// The six fields of a request.
struct Request {
  std::string_view checks;     // field 1
  std::string_view reach;      // field 2
  std::string_view cu;         // field 3
  std::string_view view_name;  // field 4
  std::string_view data_path;  // field 5
  std::string_view message_dir;  // field 6
};

// Splits `text` at backticks: a run of them is one separator, and those at
// either end are passed over; fields after the sixth are ignored. Returns
// false when there are fewer than six fields.
bool split_request(std::string_view text, Request &request);

// Sets the check flags for the codes that occur in field 1.
CheckFlags parse_checks(std::string_view checks);

// Message directory + CU + ".out".
std::string message_path(const Request &request);

// Message directory + ViewName: where dflow.txt and results.txt lie.
std::string data_prefix(const Request &request);

// The whole call behind drainnavigation and marvot_run_request: runs one
// request, and turns storage failure, a stage that cannot go on and (in
// fuzz builds) the process end into a CallStatus. Null is kCallBadRequest.
int32_t answer_request(const char *request, TableFailure on_table_failure);

// Runs one request: both files, the load stage and the navigation stage.
// Returns a CallStatus; storage failure leaves as std::bad_alloc and a
// stage that cannot go on as CallStopped.
int32_t run_request(RunState &state, std::string_view request);

#endif  // MARVOT_INCLUDE_ENTRY_H_
