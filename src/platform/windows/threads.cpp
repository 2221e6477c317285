// Threads on Windows: Win32 threads, so that the DLL needs no thread library
// beside KERNEL32.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

#include "platform/platform.h"
#include "platform/system.h"

namespace {

struct Body {
  void (*run)(void *);
  void *context;
};

DWORD WINAPI thread_main(LPVOID body) {
  const Body &b = *static_cast<const Body *>(body);
  b.run(b.context);
  return 0;
}

}  // namespace

int system_processors() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

void system_run_threads(size_t extra, void (*body)(void *context), void *context) {
  Body b{body, context};
  std::vector<HANDLE> threads;
  try {
    threads.reserve(extra);
  } catch (...) {
    // No room to list threads: the calling thread does it all.
  }
  for (size_t t = 0; t < extra && threads.size() < threads.capacity(); ++t) {
    if (injected_fault(FaultOp::kThreadStart) != 0) break;
    HANDLE h = CreateThread(nullptr, 0, thread_main, &b, 0, nullptr);
    if (h == nullptr) break;
    threads.push_back(h);
  }
  body(context);
  for (HANDLE thread : threads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
}
