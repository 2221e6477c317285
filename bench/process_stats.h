// This process's memory and open files, as the kernel reports them (Linux).
#ifndef MARVOT_BENCH_PROCESS_STATS_H_
#define MARVOT_BENCH_PROCESS_STATS_H_

#include <cstdint>

// A field of /proc/self/status in KiB, such as "VmRSS" or "VmHWM"; -1 when
// it cannot be read.
int64_t status_kib(const char *field);

// Peak resident memory in KiB by getrusage (ru_maxrss).
int64_t peak_rss_kib();

// Sets the peak resident memory (VmHWM) back to what is resident now, so
// that the next peak is that of what runs after; false when the kernel
// cannot.
bool reset_peak_rss();

// Open file descriptors: the entries of /proc/self/fd, less the one that
// the count itself holds open; -1 when it cannot be read.
int open_fd_count();

#endif  // MARVOT_BENCH_PROCESS_STATS_H_
