// Threads on POSIX systems: pthreads.
#include <pthread.h>
#include <unistd.h>

#include <vector>

#include "platform/platform.h"
#include "platform/system.h"

namespace {

struct Body {
  void (*run)(void *);
  void *context;
};

extern "C" void *thread_main(void *body) {
  const Body &b = *static_cast<const Body *>(body);
  b.run(b.context);
  return nullptr;
}

}  // namespace

int system_processors() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

void system_run_threads(size_t extra, void (*body)(void *context), void *context) {
  Body b{body, context};
  std::vector<pthread_t> threads;
  try {
    threads.reserve(extra);
  } catch (...) {
    // No room to list threads: the calling thread does it all.
  }
  for (size_t t = 0; t < extra && threads.size() < threads.capacity(); ++t) {
    if (injected_fault(FaultOp::kThreadStart) != 0) break;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, thread_main, &b) != 0) break;
    threads.push_back(thread);
  }
  body(context);
  for (pthread_t &thread : threads) pthread_join(thread, nullptr);
}
