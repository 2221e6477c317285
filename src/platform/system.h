// The system calls under the platform layer: each system has its own file
// for them in posix/ or windows/, and the files beside this one, shared by
// both systems, reach the system through these alone.
#ifndef MARVOT_PLATFORM_SYSTEM_H_
#define MARVOT_PLATFORM_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

// Opens `path` as bytes, not inherited by child processes: for reading, or
// created or emptied for writing. Returns a descriptor, or -1 with errno set.
int system_open(const std::string &path, bool for_write);

// One read of at most `n` bytes. Returns the count, 0 at the end, or -1
// with errno set (EINTR when a signal interrupted it).
int64_t system_read(int fd, char *buffer, size_t n);

// One read of at most `n` bytes at `offset`, the file position kept.
// Returns the count, 0 at the end, or -1 with errno set.
int64_t system_read_at(int fd, char *buffer, size_t n, int64_t offset);

// One write of at most `n` bytes. Returns the count taken, or -1 with
// errno set (EINTR when a signal interrupted it).
int64_t system_write(int fd, const char *bytes, size_t n);

// One write of at most `n` bytes at `offset`, the file position kept where
// the system can (POSIX). Returns the count taken, or -1 with errno set.
int64_t system_write_at(int fd, const char *bytes, size_t n, int64_t offset);

// Releases the descriptor. Returns 0, or -1 with errno set; the
// descriptor is released either way.
int system_close(int fd);

// The size of the regular file open as `fd`; -1 for a folder; 0 when
// unknown (a pipe, a device, or the system cannot tell).
int64_t system_size(int fd);

// The processors online, at least 1.
int system_processors();

// A new T made from `args`, or nullptr when storage cannot be obtained:
// the threads' parts are wishes that the calling thread can do without.
template <class T, class... Args>
T *new_or_null(Args &&...args) {
  try {
    return new T{std::forward<Args>(args)...};
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

// A thread started by the system.
struct SystemThread;

// Starts body(context) on a new thread. Returns nullptr when the system
// cannot start one (no fault is injected here: the caller counts starts).
SystemThread *system_start_thread(void (*body)(void *context), void *context);

// Waits for the thread to return and releases it.
void system_join_thread(SystemThread *thread);

// A lock with two conditions on it: one that parked threads wait on, one
// that the thread waiting for them waits on.
struct SystemGate;

// A new gate, unlocked. Returns nullptr when the system has none to give.
SystemGate *system_create_gate();

// Releases a gate that no thread holds or waits on.
void system_destroy_gate(SystemGate *gate);

// Takes the gate's lock, waiting for it.
void system_lock_gate(SystemGate *gate);

// Gives the gate's lock back.
void system_unlock_gate(SystemGate *gate);

// With the lock held: gives it up until condition `which` (0 or 1) is
// woken, then takes it again. May return without a wake: the caller checks
// what it waits for.
void system_wait_gate(SystemGate *gate, int which);

// Wakes every thread waiting on condition `which` of the gate.
void system_wake_gate(SystemGate *gate, int which);

#endif  // MARVOT_PLATFORM_SYSTEM_H_
