// Worker threads: POSIX threads, or Win32 threads on Windows, so that the
// DLL needs no thread library beside KERNEL32.
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "cancel.h"
#include "platform.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

namespace {

// Past this many threads the load is bound by memory, not by the cores:
// more threads only add their start-up.
constexpr int kMostWorkers = 16;

// Why the tasks stopped early, worst first: the calling thread raises it.
enum Stop : int { kRan = 0, kInterrupted = 1, kOutOfMemory = 2 };

struct TaskPool {
  ParallelTask task;
  void *context;
  size_t tasks;
  std::atomic<size_t> next{0};
  std::atomic<int> stop{kRan};
};

void note_stop(TaskPool &pool, int why) {
  int seen = pool.stop.load();
  while (seen < why && !pool.stop.compare_exchange_weak(seen, why)) {
  }
}

// Each thread takes the next task until none is left, so a slow task
// holds up no other.
void drain(TaskPool &pool) {
  for (;;) {
    const size_t i = pool.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= pool.tasks || pool.stop.load(std::memory_order_relaxed) != kRan) return;
    // Storage failure and an interrupt must not end a worker thread, and
    // so the process: they are raised again on the calling thread once all
    // are joined.
    try {
      pool.task(pool.context, i);
    } catch (const std::bad_alloc &) {
      note_stop(pool, kOutOfMemory);
      return;
    } catch (const Cancelled &) {
      note_stop(pool, kInterrupted);
      return;
    }
  }
}

#if defined(_WIN32)
DWORD WINAPI thread_main(LPVOID pool) {
  drain(*static_cast<TaskPool *>(pool));
  return 0;
}
#else
void *thread_main(void *pool) {
  drain(*static_cast<TaskPool *>(pool));
  return nullptr;
}
#endif

int processors() {
#if defined(_WIN32)
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return static_cast<int>(info.dwNumberOfProcessors);
#else
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
#endif
}

}  // namespace

int worker_count() {
  if (const char *text = std::getenv("MARVOT_THREADS")) {
    char *end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && n >= 1) return n < kMostWorkers ? static_cast<int>(n) : kMostWorkers;
  }
  const int n = processors();
  return n < kMostWorkers ? n : kMostWorkers;
}

int workers_for(int asked) {
  if (asked <= 0) return worker_count();
  return asked < kMostWorkers ? asked : kMostWorkers;
}

void run_tasks(int workers, size_t tasks, ParallelTask task, void *context) {
  TaskPool pool{task, context, tasks};
  const size_t wanted = static_cast<size_t>(workers) < tasks ? static_cast<size_t>(workers) : tasks;
#if defined(_WIN32)
  std::vector<HANDLE> threads;
#else
  std::vector<pthread_t> threads;
#endif
  try {
    threads.reserve(wanted > 0 ? wanted - 1 : 0);
  } catch (...) {
    // No room to list threads: the calling thread does it all.
  }
  for (size_t t = 1; t < wanted && threads.size() < threads.capacity(); ++t) {
    if (injected_fault(FaultOp::kThreadStart) != 0) break;
#if defined(_WIN32)
    HANDLE h = CreateThread(nullptr, 0, thread_main, &pool, 0, nullptr);
    if (h == nullptr) break;
    threads.push_back(h);
#else
    pthread_t thread;
    if (pthread_create(&thread, nullptr, thread_main, &pool) != 0) break;
    threads.push_back(thread);
#endif
  }
  drain(pool);
  for (auto &thread : threads) {
#if defined(_WIN32)
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
#else
    pthread_join(thread, nullptr);
#endif
  }
  const int stop = pool.stop.load();
  if (stop == kOutOfMemory) throw std::bad_alloc();
  if (stop == kInterrupted) throw Cancelled{};
}
