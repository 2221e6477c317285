// Threads on POSIX systems: pthreads, and a mutex with two condition
// variables for a gate.
#include <pthread.h>
#include <unistd.h>

#include <new>

#include "platform/platform.h"
#include "platform/system.h"

// Handed to the new thread by address, so it must stay allocated until system_join_thread frees
// it.
struct SystemThread {
  pthread_t thread;
  void (*run)(void *);
  void *context;
};

// Both conditions go with the one mutex; `which`, 0 or 1, picks between them.
struct SystemGate {
  pthread_mutex_t lock;
  pthread_cond_t conditions[2];
};

namespace {

// Reads only `run` and `context`, set before the start: pthread_create may still be storing
// `thread` when this runs.
extern "C" void *thread_main(void *thread) {
  const SystemThread &t = *static_cast<const SystemThread *>(thread);
  t.run(t.context);
  return nullptr;
}

}  // namespace

int system_processors() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 when it cannot tell, which counts as one processor.
  return n > 0 ? static_cast<int>(n) : 1;
}

SystemThread *system_start_thread(void (*body)(void *context), void *context) {
  SystemThread *t = new_or_null<SystemThread>(pthread_t{}, body, context);
  if (t == nullptr) return nullptr;
  if (pthread_create(&t->thread, nullptr, thread_main, t) != 0) {
    delete t;
    return nullptr;
  }
  return t;
}

// Call once for each started thread: the record is gone afterwards.
void system_join_thread(SystemThread *thread) {
  pthread_join(thread->thread, nullptr);
  delete thread;
}

SystemGate *system_create_gate() {
  SystemGate *g = new_or_null<SystemGate>();
  if (g == nullptr) return nullptr;
  if (pthread_mutex_init(&g->lock, nullptr) != 0) {
    delete g;
    return nullptr;
  }
  // Each failure from here on undoes the steps before it in reverse, so nullptr leaves nothing
  // behind.
  if (pthread_cond_init(&g->conditions[0], nullptr) != 0) {
    pthread_mutex_destroy(&g->lock);
    delete g;
    return nullptr;
  }
  if (pthread_cond_init(&g->conditions[1], nullptr) != 0) {
    pthread_cond_destroy(&g->conditions[0]);
    pthread_mutex_destroy(&g->lock);
    delete g;
    return nullptr;
  }
  return g;
}

void system_destroy_gate(SystemGate *gate) {
  pthread_cond_destroy(&gate->conditions[1]);
  pthread_cond_destroy(&gate->conditions[0]);
  pthread_mutex_destroy(&gate->lock);
  delete gate;
}

void system_lock_gate(SystemGate *gate) { pthread_mutex_lock(&gate->lock); }

void system_unlock_gate(SystemGate *gate) { pthread_mutex_unlock(&gate->lock); }

// The caller holds the lock, and holds it again on return. A wait can end without a wake, so the
// condition must be checked again in a loop.
void system_wait_gate(SystemGate *gate, int which) {
  pthread_cond_wait(&gate->conditions[which], &gate->lock);
}

// Wakes every thread waiting on this condition and none on the other.
void system_wake_gate(SystemGate *gate, int which) {
  pthread_cond_broadcast(&gate->conditions[which]);
}
