// The request driver behind the exported function.
#ifndef MARVOT_ENTRY_ENTRY_H_
#define MARVOT_ENTRY_ENTRY_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/call_status.h"
#include "core/run_state.h"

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

#endif  // MARVOT_ENTRY_ENTRY_H_
