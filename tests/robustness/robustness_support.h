// Helpers of the robustness tests: scratch folders and what lies in them,
// the expected text of the message file, calls in this process, in a
// thread with a small stack, or through marvot-navigate in a child process.
#ifndef MARVOT_TESTS_ROBUSTNESS_ROBUSTNESS_SUPPORT_H_
#define MARVOT_TESTS_ROBUSTNESS_ROBUSTNESS_SUPPORT_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed afterwards.
struct Scratch {
  Scratch();
  ~Scratch();
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;
  std::string path;  // ends in '/'
};

// Writes `bytes` at `path`, creating the folders on the way.
void put_file(const std::string &path, const std::string &bytes);
std::string get_file(const std::string &path);

// Everything under `root`: relative path to bytes, folders as "<folder>",
// files over 1 GB by their size alone.
using Tree = std::map<std::string, std::string>;
Tree tree_of(const std::string &root);
extern const char kFolder[];

// Each "\n" as "\r\n": what a text stream puts on disk.
std::string crlf(const std::string &text);

// The six fields of a request.
struct Fields {
  std::string checks, reach, cu, view, data, dir;
  std::string request() const;
};

// The message file up to and including its line 2 (the echo block and the
// paths), for `reach` as the library converts it.
std::string message_head(const Fields &f, int32_t reach);

// The load stage's first two lines for the table at `table_path`.
std::string load_head(const std::string &table_path);

// The load statistics and "Read_all completed" for `records` records, with
// the Skipped line when `skipped` is not 0.
std::string load_done(int64_t records, int64_t skipped = 0);

// Message lines for each reach: "Output ROID" (N01) or "Output Roid".
std::string output_lines(const std::vector<int32_t> &reaches, bool n01);

// The results file holding `reaches`.
std::string results_text(const std::vector<int32_t> &reaches);

// One link line of dflow.txt, CR LF ended: from, to, level, code.
std::string link_line(int64_t from, int64_t to, int32_t level, int32_t code);
extern const char kHeader[];  // dflow.txt's header line, CR LF ended

// Runs drainnavigation on a thread whose stack is `stack_bytes`: a walk
// that recursed per reach would overflow it on a long network.
int32_t call_on_small_stack(const std::string &request, size_t stack_bytes);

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

#endif  // MARVOT_TESTS_ROBUSTNESS_ROBUSTNESS_SUPPORT_H_
