// Unbuffered file access by descriptor: the one place where the library's
// bytes meet the system, each operation with its injection point. Reads and
// writes that a signal interrupts are retried; short writes go on.
#include <cerrno>
#include <cstring>

#include "platform.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Bytes one system call is asked for: _read and _write take an unsigned int.
constexpr size_t kMostPerCall = size_t{1} << 30;

size_t bounded(size_t n) { return n < kMostPerCall ? n : kMostPerCall; }

int open_with(const std::string &path, int flags, RawFile &file) {
  if (const int e = injected_fault(FaultOp::kOpen)) return e;
#if defined(_WIN32)
  const int fd = _open(path.c_str(), flags | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
#endif
  if (fd < 0) return errno != 0 ? errno : EIO;
  file.fd = fd;
  return 0;
}

}  // namespace

int raw_open_read(const std::string &path, RawFile &file) {
#if defined(_WIN32)
  return open_with(path, _O_RDONLY, file);
#else
  return open_with(path, O_RDONLY, file);
#endif
}

int raw_open_write(const std::string &path, RawFile &file) {
#if defined(_WIN32)
  return open_with(path, _O_WRONLY | _O_CREAT | _O_TRUNC, file);
#else
  return open_with(path, O_WRONLY | O_CREAT | O_TRUNC, file);
#endif
}

int64_t raw_read_some(RawFile file, char *buffer, size_t n, int &error) {
  if ((error = injected_fault(FaultOp::kRead)) != 0) return -1;
  for (;;) {
#if defined(_WIN32)
    const int got = _read(file.fd, buffer, static_cast<unsigned>(bounded(n)));
#else
    const ssize_t got = read(file.fd, buffer, bounded(n));
#endif
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    error = errno != 0 ? errno : EIO;
    return -1;
  }
}

int64_t raw_read_at(RawFile file, char *buffer, size_t n, int64_t offset, int &error) {
  if ((error = injected_fault(FaultOp::kRead)) != 0) return -1;
#if defined(_WIN32)
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  DWORD got = 0;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.fd));
  if (ReadFile(handle, buffer, static_cast<DWORD>(bounded(n)), &got, &at)) return got;
  if (GetLastError() == ERROR_HANDLE_EOF) return 0;
  error = EIO;
  return -1;
#else
  for (;;) {
    const ssize_t got = pread(file.fd, buffer, bounded(n), static_cast<off_t>(offset));
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    error = errno != 0 ? errno : EIO;
    return -1;
  }
#endif
}

int raw_write_all(RawFile file, const char *bytes, size_t n) {
  if (const int e = injected_fault(FaultOp::kWrite)) return e;
  while (n > 0) {
#if defined(_WIN32)
    const int put = _write(file.fd, bytes, static_cast<unsigned>(bounded(n)));
#else
    const ssize_t put = write(file.fd, bytes, bounded(n));
#endif
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno != 0 ? errno : EIO;
    // A write that takes nothing would be retried for ever.
    if (put == 0) return ENOSPC;
    bytes += put;
    n -= static_cast<size_t>(put);
  }
  return 0;
}

int raw_close(RawFile &file) {
  if (file.fd < 0) return 0;
  const int e = injected_fault(FaultOp::kClose);
#if defined(_WIN32)
  const int result = _close(file.fd);
#else
  // The descriptor is released whatever close reports, so it is not retried.
  const int result = close(file.fd);
#endif
  file.fd = -1;
  if (e != 0) return e;
  return result == 0 ? 0 : (errno != 0 ? errno : EIO);
}

int64_t raw_size(RawFile file) {
#if defined(_WIN32)
  struct _stat64 info;
  if (_fstat64(file.fd, &info) != 0) return 0;
  if ((info.st_mode & _S_IFMT) == _S_IFDIR) return -1;
  return (info.st_mode & _S_IFMT) == _S_IFREG ? static_cast<int64_t>(info.st_size) : 0;
#else
  struct stat info;
  if (fstat(file.fd, &info) != 0) return 0;
  if (S_ISDIR(info.st_mode)) return -1;
  return S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : 0;
#endif
}

const char *system_error_text(int error) { return std::strerror(error); }
