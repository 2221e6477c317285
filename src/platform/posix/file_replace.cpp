// Replacing a file whole on POSIX systems: the new bytes go to a file
// created beside the target, which rename(2) puts in its place in one step,
// so that a reader meets the old file or the new one, never a part.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/replacement.h"

namespace {

// The temporary file an interrupt must remove, held where a signal handler
// can read it without allocating.
char pending_path[PATH_MAX + 64];
volatile sig_atomic_t pending = 0;

struct sigaction saved_int, saved_term;
bool handlers_installed = false;

extern "C" void remove_pending_and_end(int signal_number) {
  if (pending != 0) unlink(pending_path);
  // Ended by the signal as it would have been without us: the parent sees it.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal_number, &plain, nullptr);
  raise(signal_number);
}

// A signal the process ignores (started in the background, under nohup)
// stays ignored.
void watch(int signal_number, struct sigaction &saved) {
  sigaction(signal_number, nullptr, &saved);
  if (saved.sa_handler == SIG_IGN) return;
  struct sigaction handler {};
  handler.sa_handler = remove_pending_and_end;
  sigemptyset(&handler.sa_mask);
  sigaction(signal_number, &handler, nullptr);
}

void watch_interrupts(const std::string &temporary) {
  if (temporary.size() >= sizeof pending_path) return;
  std::memcpy(pending_path, temporary.c_str(), temporary.size() + 1);
  pending = 1;
  if (handlers_installed) return;
  watch(SIGINT, saved_int);
  watch(SIGTERM, saved_term);
  handlers_installed = true;
}

void unwatch_interrupts() {
  pending = 0;
  if (!handlers_installed) return;
  sigaction(SIGINT, &saved_int, nullptr);
  sigaction(SIGTERM, &saved_term, nullptr);
  handlers_installed = false;
}

// The file a path leads to through its links, so that replacing it keeps
// the links; the path itself when it leads nowhere yet.
std::string final_target(const std::string &path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char *resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target = resolved;
  std::free(resolved);
  return target;
}

}  // namespace

int begin_replacement(const std::string &path, Replacement &r) {
  r = Replacement();
  r.target = final_target(path);
  struct stat info;
  const bool exists = stat(r.target.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) return EISDIR;
  if (exists && !S_ISREG(info.st_mode)) {
    // A device or a FIFO cannot be replaced, and a rename over /dev/null
    // would take it from everyone: such a target is written in place.
    return raw_open_write(r.target, r.file);
  }
  static unsigned serial = 0;
  for (int attempt = 0;; ++attempt) {
    std::string name = r.target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    if (const int e = injected_fault(FaultOp::kOpen)) return e;
    // Exclusive: a file or a link already under the name is never followed.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int e = errno != 0 ? errno : EIO;
      if (e == EEXIST && attempt < 100) continue;
      return e;
    }
    // The new file is as private as the one it replaces.
    if (exists) fchmod(fd, info.st_mode & 0777);
    r.file.fd = fd;
    r.temporary = std::move(name);
    watch_interrupts(r.temporary);
    return 0;
  }
}

int commit_replacement(Replacement &r) {
  int e = raw_close(r.file);
  if (r.temporary.empty()) return e;
  if (e == 0 && rename(r.temporary.c_str(), r.target.c_str()) != 0) e = errno != 0 ? errno : EIO;
  if (e != 0) unlink(r.temporary.c_str());
  r.temporary.clear();
  unwatch_interrupts();
  return e;
}

void abandon_replacement(Replacement &r) {
  raw_close(r.file);
  if (r.temporary.empty()) return;
  unlink(r.temporary.c_str());
  r.temporary.clear();
  unwatch_interrupts();
}
