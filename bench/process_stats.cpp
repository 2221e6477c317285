// Reading /proc/self and getrusage.
#include "process_stats.h"

#include <dirent.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Each function asks the kernel afresh and keeps no state; failure comes back as -1 or false, so
// test results before doing arithmetic on them.
int64_t status_kib(const char *field) {
  std::FILE *f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  const size_t length = std::strlen(field);
  char line[256];
  int64_t value = -1;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    // The colon rejects longer names that merely begin with the field; from "VmRSS:   1234 kB"
    // strtoll skips the blanks and stops at the unit, giving 1234.
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
      value = std::strtoll(line + length + 1, nullptr, 10);
      break;
    }
  }
  std::fclose(f);
  return value;
}

int64_t peak_rss_kib() {
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
  return usage.ru_maxrss;  // KiB on Linux
}

bool reset_peak_rss() {
  std::FILE *f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  const bool written = std::fputs("5", f) >= 0;
  // The text is buffered, so a refused write may surface only in fclose, which comes first so that
  // it runs even when fputs failed.
  return std::fclose(f) == 0 && written;
}

int open_fd_count() {
  DIR *dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (struct dirent *entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count - 1;
}
