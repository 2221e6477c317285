// The call for hosts that must survive it: drainnavigation's driver, which
// returns where the call would end the process.
#include "entry/entry.h"
#include "marvot.h"

extern "C" int marvot_run_request(const char *request) {
  return answer_request(request, TableFailure::kReturn);
}
