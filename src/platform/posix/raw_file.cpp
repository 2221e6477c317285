// The file system calls on POSIX systems: descriptors of open(2).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system.h"

// Opening for writing empties an existing file at once; a new one gets mode 0666 less the umask.
int system_open(const std::string &path, bool for_write) {
  const int flags = for_write ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
  return open(path.c_str(), flags | O_CLOEXEC, 0666);
}

// Short counts and EINTR go back as they are: raw_read_some does the retrying.
int64_t system_read(int fd, char *buffer, size_t n) { return read(fd, buffer, n); }

int64_t system_read_at(int fd, char *buffer, size_t n, int64_t offset) {
  return pread(fd, buffer, n, static_cast<off_t>(offset));
}

int64_t system_write(int fd, const char *bytes, size_t n) { return write(fd, bytes, n); }

int64_t system_write_at(int fd, const char *bytes, size_t n, int64_t offset) {
  return pwrite(fd, bytes, n, static_cast<off_t>(offset));
}

int system_close(int fd) { return close(fd); }

// 0 stands for an empty regular file, a pipe and a failed fstat alike, so it does not prove there
// is nothing to read.
int64_t system_size(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return 0;
  if (S_ISDIR(info.st_mode)) return -1;
  return S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : 0;
}
