// Child processes from a test: the built marvot-navigate, run to its end or
// against a deadline, and a piece of the test itself in a fork. POSIX only.
#ifndef MARVOT_TESTS_SUPPORT_CHILD_PROCESS_H_
#define MARVOT_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <functional>
#include <string>
#include <vector>

#include "scratch_dir.h"

// What a child process ended with.
struct ChildEnd {
  bool timed_out = false;  // killed by wait_child_for at its deadline
  bool exited = false;
  int status = -1;    // exit status when exited
  int signal = 0;     // the signal when killed
};

// Starts marvot-navigate with `request` as its one argument. Returns its pid.
int start_cli(const std::string &request);

// Waits for a child started by start_cli.
ChildEnd wait_child(int pid);

// Waits at most `seconds` for a child started by start_cli; one that has
// not ended by then is killed and reported as timed out.
ChildEnd wait_child_for(int pid, int seconds);

// start_cli, then wait_child.
ChildEnd run_cli(const std::string &request);

// What one run of marvot-navigate with arguments gave.
struct CliRun {
  int status;       // the exit status, -1 when it did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs marvot-navigate with `args`, its output captured in files of `dir`.
CliRun run_cli(const ScratchDir &dir, const std::vector<std::string> &args);

// Runs `body` in a forked child and returns what it passes to _exit, or
// -1 when the child did not exit normally.
int in_child(const std::function<int()> &body);

#endif  // MARVOT_TESTS_SUPPORT_CHILD_PROCESS_H_
