// call_on_small_stack (calls.h), on a POSIX thread.
#include <pthread.h>

#include <cstdlib>

#include "calls.h"
#include "marvot_navigate.h"

namespace {

// Carries the request in and the status out. It lives on the caller's stack, which works because
// the caller joins the thread before it returns.
struct SmallStackCall {
  const std::string *request;
  int32_t status;
};

void *call_thread(void *arg) {
  auto *call = static_cast<SmallStackCall *>(arg);
  call->status = drainnavigation(call->request->c_str());
  return nullptr;
}

}  // namespace

int32_t call_on_small_stack(const std::string &request, size_t stack_bytes) {
  SmallStackCall call{&request, -1};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  if (pthread_create(&thread, &attr, call_thread, &call) != 0) std::abort();
  // The join also makes the thread's write to status visible here.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return call.status;
}
