/*
 * Starts the program or a fork of the test, waits for it, and turns the raw wait status into an
 * exit status or a signal. A pid from start_cli should be waited for once, because a successful
 * wait reaps the child.
 */
#include "child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "files.h"

namespace {

ChildEnd end_of(int raw) {
  ChildEnd end;
  if (WIFEXITED(raw)) {
    end.exited = true;
    end.status = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    end.signal = WTERMSIG(raw);
  }
  return end;
}

std::string shell_quoted(const std::string &arg) {
  std::string out = "'";
  for (char c : arg) {
    // A single quote cannot stand inside single quotes, so the quoting closes, adds an escaped
    // quote and reopens.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

}  // namespace

int start_cli(const std::string &request) {
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    const char *argv[] = {MARVOT_CLI, request.c_str(), nullptr};
    execv(MARVOT_CLI, const_cast<char *const *>(argv));
    // Reached only when execv fails; _exit ends the child without running the exit handlers copied
    // from the test.
    _exit(127);
  }
  return static_cast<int>(pid);
}

ChildEnd wait_child(int pid) {
  int raw = 0;
  if (waitpid(static_cast<pid_t>(pid), &raw, 0) < 0) return ChildEnd{};
  return end_of(raw);
}

ChildEnd wait_child_for(int pid, int seconds) {
  // Polls every 10 ms, so 2 seconds allows 200 polls; 0 seconds kills at once.
  for (int waited_ms = 0; waited_ms < seconds * 1000; waited_ms += 10) {
    int raw = 0;
    const pid_t done = waitpid(static_cast<pid_t>(pid), &raw, WNOHANG);
    if (done == static_cast<pid_t>(pid)) return end_of(raw);
    if (done < 0) return ChildEnd{};
    usleep(10000);
  }
  kill(static_cast<pid_t>(pid), SIGKILL);
  // A killed child must still be reaped.
  ChildEnd end = wait_child(pid);
  end.timed_out = true;
  return end;
}

ChildEnd run_cli(const std::string &request) { return wait_child(start_cli(request)); }

CliRun run_cli(const ScratchDir &dir, const std::vector<std::string> &args) {
  std::string command = shell_quoted(MARVOT_CLI);
  for (const std::string &arg : args) command += " " + shell_quoted(arg);
  const std::string out = dir.path + "cli.stdout";
  const std::string err = dir.path + "cli.stderr";
  command += " </dev/null >" + shell_quoted(out) + " 2>" + shell_quoted(err);
  const int raw = std::system(command.c_str());
  CliRun run;
  run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = read_file(out);
  run.err = read_file(err);
  return run;
}

int in_child(const std::function<int()> &body) {
  const pid_t pid = fork();
  // The child must not return into the test runner. Only the low 8 bits of the value survive, so
  // 256 comes back as 0.
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
