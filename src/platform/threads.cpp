// Worker threads: a pool of tasks that the calling thread and the threads
// the system starts for it take one by one, either started for one pool or
// kept by a crew for many.
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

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

// A thread start that a test may make fail.
SystemThread *start_thread(void (*body)(void *context), void *context) {
  if (injected_fault(FaultOp::kThreadStart) != 0) return nullptr;
  return system_start_thread(body, context);
}

// Runs body(context) on the calling thread and on up to `extra` threads
// started for it, and returns once every one has returned.
void run_threads(size_t extra, void (*body)(void *context), void *context) {
  std::vector<SystemThread *> threads;
  try {
    threads.reserve(extra);
  } catch (...) {
    // No room to list threads: the calling thread does it all.
  }
  for (size_t t = 0; t < extra && threads.size() < threads.capacity(); ++t) {
    SystemThread *thread = start_thread(body, context);
    if (thread == nullptr) break;
    threads.push_back(thread);
  }
  body(context);
  for (SystemThread *thread : threads) system_join_thread(thread);
}

void raise_stop(const TaskPool &pool) {
  const int stop = pool.stop.load();
  if (stop == kOutOfMemory) throw std::bad_alloc();
  if (stop == kInterrupted) throw Cancelled{};
}

size_t helpers_for(int workers, size_t tasks) {
  const size_t wanted = static_cast<size_t>(workers) < tasks ? static_cast<size_t>(workers) : tasks;
  return wanted > 0 ? wanted - 1 : 0;
}

}  // namespace

// What the leader and its threads share. Every field but `leading` is read
// and written under the gate's lock. Condition 0 wakes the members for a
// round or the end, condition 1 the leader once the last member is done.
struct WorkerCrew::State {
  struct Member {
    State *crew;
    size_t index;     // members below the round's `helpers` take part in it
    uint64_t joined;  // the round the member was started in: it waits for the next
  };
  SystemGate *gate = nullptr;
  std::vector<Member> members;  // room for every thread, reserved once: the members point into it
  std::vector<SystemThread *> threads;
  uint64_t round = 0;
  TaskPool *pool = nullptr;
  size_t helpers = 0;
  size_t running = 0;  // members of this round not yet done with its pool
  bool closing = false;
  std::atomic<bool> leading{false};  // a round runs: a round asked for now may not wait for the crew
};

namespace {

void serve_crew(void *member) {
  const WorkerCrew::State::Member &me = *static_cast<const WorkerCrew::State::Member *>(member);
  WorkerCrew::State &c = *me.crew;
  uint64_t seen = me.joined;
  system_lock_gate(c.gate);
  for (;;) {
    while (c.round == seen && !c.closing) system_wait_gate(c.gate, 0);
    if (c.closing) break;
    seen = c.round;
    if (me.index >= c.helpers) continue;
    TaskPool *pool = c.pool;
    system_unlock_gate(c.gate);
    drain(*pool);
    system_lock_gate(c.gate);
    if (--c.running == 0) system_wake_gate(c.gate, 1);
  }
  system_unlock_gate(c.gate);
}

}  // namespace

WorkerCrew::WorkerCrew(int workers) : workers_(workers > 1 ? workers : 1) {}

WorkerCrew::~WorkerCrew() { disband(); }

void WorkerCrew::disband() {
  if (state_ == nullptr) return;
  system_lock_gate(state_->gate);
  state_->closing = true;
  system_wake_gate(state_->gate, 0);
  system_unlock_gate(state_->gate);
  for (SystemThread *thread : state_->threads) system_join_thread(thread);
  system_destroy_gate(state_->gate);
  delete state_;
  state_ = nullptr;
}

void WorkerCrew::run(size_t tasks, ParallelTask task, void *context, int most) {
  const int workers = most > 0 && most < workers_ ? most : workers_;
  const size_t helpers = helpers_for(workers, tasks);
  if (state_ == nullptr && helpers > 0) {
    // Without room for the crew the rounds start their own threads.
    State *made = nullptr;
    try {
      made = new State;
      made->members.reserve(static_cast<size_t>(workers_ - 1));
      made->threads.reserve(static_cast<size_t>(workers_ - 1));
      made->gate = system_create_gate();
    } catch (const std::bad_alloc &) {
    }
    if (made != nullptr && made->gate == nullptr) {
      delete made;
      made = nullptr;
    }
    state_ = made;
  }
  if (state_ == nullptr || state_->leading.load()) {
    run_tasks(workers, tasks, task, context);
    return;
  }
  State &c = *state_;
  // Threads are started as the rounds want them, once each.
  while (c.threads.size() < helpers) {
    c.members.push_back(State::Member{&c, c.threads.size(), c.round});
    SystemThread *thread = start_thread(serve_crew, &c.members.back());
    if (thread == nullptr) {
      c.members.pop_back();
      break;
    }
    c.threads.push_back(thread);
  }
  TaskPool pool{task, context, tasks};
  c.leading.store(true);
  system_lock_gate(c.gate);
  c.pool = &pool;
  c.helpers = helpers < c.threads.size() ? helpers : c.threads.size();
  c.running = c.helpers;
  ++c.round;
  system_wake_gate(c.gate, 0);
  system_unlock_gate(c.gate);
  // The members read the pool on this stack: whatever a task throws here,
  // the round ends only once they are done with it.
  struct RoundEnd {
    State &c;
    ~RoundEnd() {
      system_lock_gate(c.gate);
      while (c.running > 0) system_wait_gate(c.gate, 1);
      c.pool = nullptr;
      system_unlock_gate(c.gate);
      c.leading.store(false);
    }
  };
  {
    RoundEnd end{c};
    drain(pool);
  }
  raise_stop(pool);
}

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
  run_threads(helpers_for(workers, tasks), drain_pool, &pool);
  raise_stop(pool);
}

ThreadGate::ThreadGate() : gate_(system_create_gate()) {
  if (gate_ == nullptr) throw std::bad_alloc();
}

ThreadGate::~ThreadGate() { system_destroy_gate(gate_); }

void ThreadGate::lock() { system_lock_gate(gate_); }

void ThreadGate::unlock() { system_unlock_gate(gate_); }

void ThreadGate::wait() { system_wait_gate(gate_, 0); }

void ThreadGate::wake_all() { system_wake_gate(gate_, 0); }
