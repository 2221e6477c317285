// The system calls under the platform layer: each system has its own file
// for them in posix/ or windows/, and the files beside this one, shared by
// both systems, reach the system through these alone.
#ifndef MARVOT_PLATFORM_SYSTEM_H_
#define MARVOT_PLATFORM_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <string>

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

// Releases the descriptor. Returns 0, or -1 with errno set; the
// descriptor is released either way.
int system_close(int fd);

// The size of the regular file open as `fd`; -1 for a folder; 0 when
// unknown (a pipe, a device, or the system cannot tell).
int64_t system_size(int fd);

// The processors online, at least 1.
int system_processors();

// Runs body(context) on the calling thread and on up to `extra` threads
// started for it, and returns once every one has returned. A thread that
// cannot be started, or whose start a test makes fail, is left out.
void system_run_threads(size_t extra, void (*body)(void *context), void *context);

#endif  // MARVOT_PLATFORM_SYSTEM_H_
