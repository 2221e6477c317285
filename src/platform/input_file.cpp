// Input read as bytes in large blocks: positioned reads of a regular file,
// so that several threads can read one file at once, and plain reads of a
// pipe. The table is read, never mapped: a read error on a mapped page
// would arrive as a signal in the host's process.
#include <cerrno>

#include "platform.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(_WIN32)

// Sets `file` only once the handle has passed every check, so a false return leaves it as the
// caller gave it.
bool open_input(const std::string &path, InputFile &file) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  // Only a query that succeeds and reports a directory refuses the input; when the query itself
  // fails, the handle is still used.
  if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    return false;
  }
  file.handle = reinterpret_cast<intptr_t>(h);
  // -1 means the size is unknown, as for a pipe; an empty disk file gives 0 instead.
  file.size = -1;
  if (GetFileType(h) == FILE_TYPE_DISK) {
    LARGE_INTEGER size;
    if (GetFileSizeEx(h, &size)) file.size = size.QuadPart;
  }
  return true;
}

int64_t read_input_at(const InputFile &file, char *buffer, size_t size, int64_t offset) {
  // ReadFile takes the 64-bit offset in two halves: 5 GiB is 0x140000000, so Offset gets
  // 0x40000000 and OffsetHigh 1.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  // Capped at 1 GiB because a DWORD holds 32 bits: a size of 4 GiB would be cut to 0 and its
  // result look like the end. A larger request comes back short, and the caller reads on.
  const DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(file.handle), buffer, want, &got, &at)) {
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return got;
}

int64_t read_input(const InputFile &file, char *buffer, size_t size) {
  const DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(file.handle), buffer, want, &got, nullptr)) {
    const DWORD error = GetLastError();
    // A pipe whose writer has closed its end fails with ERROR_BROKEN_PIPE, which is the normal end
    // of that input.
    return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return got;
}

void close_input(InputFile &file) {
  if (file.handle != -1) CloseHandle(reinterpret_cast<HANDLE>(file.handle));
  file.handle = -1;
}

#else

bool open_input(const std::string &path, InputFile &file) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat info;
  // The descriptor is not yet in `file`, so it must be closed here or it would leak.
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return false;
  }
  file.handle = fd;
  file.size = S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : -1;
  return true;
}

int64_t read_input_at(const InputFile &file, char *buffer, size_t size, int64_t offset) {
  ssize_t n;
  do {
    // pread leaves the shared file position alone, and an interrupted call delivered nothing, so
    // the same offset is asked again.
    n = ::pread(static_cast<int>(file.handle), buffer, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n;
}

int64_t read_input(const InputFile &file, char *buffer, size_t size) {
  ssize_t n;
  do {
    n = ::read(static_cast<int>(file.handle), buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

void close_input(InputFile &file) {
  if (file.handle >= 0) ::close(static_cast<int>(file.handle));
  file.handle = -1;
}

#endif
