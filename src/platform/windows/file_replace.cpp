// Replacing a file whole on Windows: the new bytes go to a file created
// beside the target, which MoveFileEx with replace puts in its place.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/replacement.h"

namespace {

// The temporary file an interrupt must remove, held where the handler can
// read it without allocating.
char pending_path[MAX_PATH + 64];
// Nonzero only while pending_path holds a complete name, so the handler tests it before using the
// path.
volatile std::sig_atomic_t pending = 0;

void (*saved_int)(int) = SIG_DFL;
void (*saved_term)(int) = SIG_DFL;
bool handlers_installed = false;

// Puts the default action back before raising the signal again, so the process still ends by that
// signal.
extern "C" void remove_pending_and_end(int signal_number) {
  if (pending != 0) DeleteFileA(pending_path);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void watch_interrupts(const std::string &temporary) {
  // A name that does not fit with its closing zero is left unwatched, and the replacement goes on
  // without interrupt cleanup.
  if (temporary.size() >= sizeof pending_path) return;
  std::memcpy(pending_path, temporary.c_str(), temporary.size() + 1);
  // Set after the copy, so that the handler cannot act on a half-written name.
  pending = 1;
  // Installing twice would save this handler as the previous one, and unwatch_interrupts could not
  // restore the real one.
  if (handlers_installed) return;
  saved_int = std::signal(SIGINT, remove_pending_and_end);
  saved_term = std::signal(SIGTERM, remove_pending_and_end);
  handlers_installed = true;
}

void unwatch_interrupts() {
  pending = 0;
  if (!handlers_installed) return;
  std::signal(SIGINT, saved_int);
  std::signal(SIGTERM, saved_term);
  handlers_installed = false;
}

// Turns a Windows error code into an errno value, so that commit_replacement reports a failed move
// in the same terms as a failed close.
int error_of(DWORD code) {
  switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

}  // namespace

int begin_replacement(const std::string &path, Replacement &r) {
  r = Replacement();
  r.target = path;
  struct _stat64 info;
  const bool exists = _stat64(path.c_str(), &info) == 0;
  if (exists && (info.st_mode & _S_IFMT) == _S_IFDIR) return EISDIR;
  if (exists && (info.st_mode & _S_IFMT) != _S_IFREG) {
    // A device (NUL, CON) cannot be replaced: it is written in place.
    return raw_open_write(path, r.file);
  }
  // Counts on across calls: in process 1234 the first name tried for a.txt is a.txt.tmp1234-1, the
  // next ends in -2.
  static unsigned serial = 0;
  for (int attempt = 0;; ++attempt) {
    std::string name = path + ".tmp" + std::to_string(_getpid()) + "-" + std::to_string(++serial);
    if (const int e = injected_fault(FaultOp::kOpen)) return e;
    // _O_EXCL makes a name already taken fail with EEXIST instead of opening that file; attempts 0
    // to 99 then move on to the next serial, and attempt 100 returns the error.
    const int fd = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                         _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      const int e = errno != 0 ? errno : EIO;
      if (e == EEXIST && attempt < 100) continue;
      return e;
    }
    r.file.fd = fd;
    r.temporary = std::move(name);
    watch_interrupts(r.temporary);
    return 0;
  }
}

int commit_replacement(Replacement &r) {
  // Closed before the move, since a close that fails must leave the target as it was.
  int e = raw_close(r.file);
  // No temporary name means a device written in place, with nothing to move.
  if (r.temporary.empty()) return e;
  if (e == 0 && !MoveFileExA(r.temporary.c_str(), r.target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    e = error_of(GetLastError());
  if (e != 0) DeleteFileA(r.temporary.c_str());
  r.temporary.clear();
  unwatch_interrupts();
  return e;
}

void abandon_replacement(Replacement &r) {
  raw_close(r.file);
  if (r.temporary.empty()) return;
  DeleteFileA(r.temporary.c_str());
  r.temporary.clear();
  unwatch_interrupts();
}
