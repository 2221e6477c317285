// Threads on Windows: Win32 threads, and a slim reader/writer lock with two
// condition variables for a gate, so that the DLL needs no thread library
// beside KERNEL32.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <new>

#include "platform/platform.h"
#include "platform/system.h"

struct SystemThread {
  HANDLE handle;
  void (*run)(void *);
  void *context;
};

struct SystemGate {
  SRWLOCK lock;
  CONDITION_VARIABLE conditions[2];
};

namespace {

DWORD WINAPI thread_main(LPVOID thread) {
  const SystemThread &t = *static_cast<const SystemThread *>(thread);
  t.run(t.context);
  return 0;
}

}  // namespace

int system_processors() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

SystemThread *system_start_thread(void (*body)(void *context), void *context) {
  SystemThread *t = new_or_null<SystemThread>(nullptr, body, context);
  if (t == nullptr) return nullptr;
  t->handle = CreateThread(nullptr, 0, thread_main, t, 0, nullptr);
  if (t->handle == nullptr) {
    delete t;
    return nullptr;
  }
  return t;
}

void system_join_thread(SystemThread *thread) {
  WaitForSingleObject(thread->handle, INFINITE);
  CloseHandle(thread->handle);
  delete thread;
}

SystemGate *system_create_gate() {
  SystemGate *g = new_or_null<SystemGate>();
  if (g == nullptr) return nullptr;
  InitializeSRWLock(&g->lock);
  InitializeConditionVariable(&g->conditions[0]);
  InitializeConditionVariable(&g->conditions[1]);
  return g;
}

// Neither an SRW lock nor a condition variable holds anything to release.
void system_destroy_gate(SystemGate *gate) { delete gate; }

void system_lock_gate(SystemGate *gate) { AcquireSRWLockExclusive(&gate->lock); }

void system_unlock_gate(SystemGate *gate) { ReleaseSRWLockExclusive(&gate->lock); }

void system_wait_gate(SystemGate *gate, int which) {
  SleepConditionVariableSRW(&gate->conditions[which], &gate->lock, INFINITE, 0);
}

void system_wake_gate(SystemGate *gate, int which) { WakeAllConditionVariable(&gate->conditions[which]); }
