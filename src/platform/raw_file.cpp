// Unbuffered file access by descriptor: the one place where the library's
// bytes meet the system, each operation with its injection point. Reads and
// writes that a signal interrupts are retried; short writes go on.
#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/system.h"

namespace {

// Bytes one system call is asked for: Windows' _read and _write take an
// unsigned int.
constexpr size_t kMostPerCall = size_t{1} << 30;

size_t bounded(size_t n) { return n < kMostPerCall ? n : kMostPerCall; }

int last_error() { return errno != 0 ? errno : EIO; }

int open_with(const std::string &path, bool for_write, RawFile &file) {
  if (const int e = injected_fault(FaultOp::kOpen)) return e;
  const int fd = system_open(path, for_write);
  if (fd < 0) return last_error();
  file.fd = fd;
  return 0;
}

}  // namespace

int raw_open_read(const std::string &path, RawFile &file) { return open_with(path, false, file); }

int raw_open_write(const std::string &path, RawFile &file) { return open_with(path, true, file); }

int64_t raw_read_some(RawFile file, char *buffer, size_t n, int &error) {
  if ((error = injected_fault(FaultOp::kRead)) != 0) return -1;
  for (;;) {
    const int64_t got = system_read(file.fd, buffer, bounded(n));
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    error = last_error();
    return -1;
  }
}

int64_t raw_read_at(RawFile file, char *buffer, size_t n, int64_t offset, int &error) {
  if ((error = injected_fault(FaultOp::kRead)) != 0) return -1;
  for (;;) {
    const int64_t got = system_read_at(file.fd, buffer, bounded(n), offset);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    error = last_error();
    return -1;
  }
}

int raw_write_all(RawFile file, const char *bytes, size_t n) {
  if (const int e = injected_fault(FaultOp::kWrite)) return e;
  while (n > 0) {
    const int64_t put = system_write(file.fd, bytes, bounded(n));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return last_error();
    // A write that takes nothing would be retried for ever.
    if (put == 0) return ENOSPC;
    bytes += put;
    n -= static_cast<size_t>(put);
  }
  return 0;
}

int raw_write_all_at(RawFile file, const char *bytes, size_t n, int64_t offset) {
  if (const int e = injected_fault(FaultOp::kWrite)) return e;
  while (n > 0) {
    const int64_t put = system_write_at(file.fd, bytes, bounded(n), offset);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return last_error();
    if (put == 0) return ENOSPC;
    bytes += put;
    offset += put;
    n -= static_cast<size_t>(put);
  }
  return 0;
}

int raw_close(RawFile &file) {
  if (file.fd < 0) return 0;
  const int e = injected_fault(FaultOp::kClose);
  // The descriptor is released whatever close reports, so it is not retried.
  const int result = system_close(file.fd);
  file.fd = -1;
  if (e != 0) return e;
  return result == 0 ? 0 : last_error();
}

int64_t raw_size(RawFile file) { return system_size(file.fd); }

const char *system_error_text(int error) { return std::strerror(error); }
