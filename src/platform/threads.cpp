// Worker threads: a pool of tasks that the calling thread and the threads
// the system starts for it take one by one.
#include <atomic>
#include <cstdlib>
#include <new>

#include "base/cancel.h"
#include "platform/platform.h"
#include "platform/system.h"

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

void drain_pool(void *pool) { drain(*static_cast<TaskPool *>(pool)); }

}  // namespace

int worker_count() {
  if (const char *text = std::getenv("MARVOT_THREADS")) {
    char *end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && n >= 1) return n < kMostWorkers ? static_cast<int>(n) : kMostWorkers;
  }
  const int n = system_processors();
  return n < kMostWorkers ? n : kMostWorkers;
}

int workers_for(int asked) {
  if (asked <= 0) return worker_count();
  return asked < kMostWorkers ? asked : kMostWorkers;
}

void run_tasks(int workers, size_t tasks, ParallelTask task, void *context) {
  TaskPool pool{task, context, tasks};
  const size_t wanted = static_cast<size_t>(workers) < tasks ? static_cast<size_t>(workers) : tasks;
  system_run_threads(wanted > 0 ? wanted - 1 : 0, drain_pool, &pool);
  const int stop = pool.stop.load();
  if (stop == kOutOfMemory) throw std::bad_alloc();
  if (stop == kInterrupted) throw Cancelled{};
}
