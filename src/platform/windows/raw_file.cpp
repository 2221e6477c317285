// The file system calls on Windows: descriptors of the C library, always in
// binary mode, since the line-end translation is the library's own.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "platform/system.h"

int system_open(const std::string &path, bool for_write) {
  const int flags = for_write ? _O_WRONLY | _O_CREAT | _O_TRUNC : _O_RDONLY;
  return _open(path.c_str(), flags | _O_BINARY, _S_IREAD | _S_IWRITE);
}

int64_t system_read(int fd, char *buffer, size_t n) {
  return _read(fd, buffer, static_cast<unsigned>(n));
}

namespace {

// Where a ReadFile or WriteFile with an offset goes.
OVERLAPPED at_offset(int64_t offset) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return at;
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

int64_t system_read_at(int fd, char *buffer, size_t n, int64_t offset) {
  // _read has no offset: ReadFile with one leaves the descriptor's position.
  OVERLAPPED at = at_offset(offset);
  DWORD got = 0;
  if (ReadFile(handle_of(fd), buffer, static_cast<DWORD>(n), &got, &at)) return got;
  if (GetLastError() == ERROR_HANDLE_EOF) return 0;
  errno = EIO;
  return -1;
}

int64_t system_write(int fd, const char *bytes, size_t n) {
  return _write(fd, bytes, static_cast<unsigned>(n));
}

int64_t system_write_at(int fd, const char *bytes, size_t n, int64_t offset) {
  // _write has no offset: WriteFile with one writes there on any thread.
  OVERLAPPED at = at_offset(offset);
  DWORD put = 0;
  if (WriteFile(handle_of(fd), bytes, static_cast<DWORD>(n), &put, &at)) return put;
  errno = GetLastError() == ERROR_DISK_FULL ? ENOSPC : EIO;
  return -1;
}

int system_close(int fd) { return _close(fd); }

int64_t system_size(int fd) {
  struct _stat64 info;
  if (_fstat64(fd, &info) != 0) return 0;
  if ((info.st_mode & _S_IFMT) == _S_IFDIR) return -1;
  return (info.st_mode & _S_IFMT) == _S_IFREG ? static_cast<int64_t>(info.st_size) : 0;
}
