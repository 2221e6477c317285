// The exported function of MarvotNavigate: the call, which ends the process
// where its table is missing or holds no record.
#include "entry/entry.h"
#include "marvot_navigate.h"

extern "C" MARVOT_API int32_t MARVOT_CALL drainnavigation(const char *request) {
  return answer_request(request, TableFailure::kEndProcess);
}
