/*
 * Lays and lists scratch folders, composes the text a call should leave behind, and runs calls in
 * a thread or a child process. The text builders are meant to be joined in the order of the
 * message file: message head, load head, load statistics, walk lines. A child begun with start_cli
 * has to be collected through its pid by one of the two waiting functions; run_cli does both
 * steps. Failures to set up a folder, thread or child abort the test program.
 */
#include "robustness_support.h"

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "marvot_navigate.h"

namespace fs = std::filesystem;

const char kFolder[] = "<folder>";
const char kHeader[] = "from_id,to_id,branch_level,flow_code\r\n";

Scratch::Scratch() {
  std::string pattern = (fs::temp_directory_path() / "marvot-robust-XXXXXX").string();
  // mkdtemp fills in the six X characters in place, so it needs a writable buffer, and `path` is
  // built from it only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path = pattern + "/";
}

Scratch::~Scratch() {
  std::error_code ignored;
  // The overload with an error code does not throw; an exception leaving a destructor would end
  // the program.
  fs::remove_all(path, ignored);
}

void put_file(const std::string &path, const std::string &bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string get_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

Tree tree_of(const std::string &root) {
  Tree tree;
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    if (e.is_directory()) {
      // Folders get an entry too, so an empty one that a call creates is noticed.
      tree[name] = kFolder;
    } else if (e.file_size() > (size_t{1} << 30)) {
      // A huge (sparse) file is known by its size; its bytes are not read.
      tree[name] = "<file of " + std::to_string(e.file_size()) + " bytes>";
    } else {
      tree[name] = get_file(e.path().string());
    }
  }
  return tree;
}

std::string crlf(const std::string &text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string Fields::request() const {
  // Five separators for six fields, with no escaping: a backtick inside a field would shift those
  // after it.
  return checks + "`" + reach + "`" + cu + "`" + view + "`" + data + "`" + dir;
}

std::string message_head(const Fields &f, int32_t reach) {
  const std::string prefix = f.dir + f.view;
  return crlf("Checks: " + f.checks + "\nReach: " + std::to_string(reach) + "\nCU: " + f.cu +
              "\nData Path: " + f.data + "\nMessage File: " + f.dir + f.cu + ".out\nViewName: " +
              f.view + "\n\n\nPath: " + prefix + ", Output File: " + prefix + "results.txt\n");
}

std::string load_head(const std::string &table_path) {
  return crlf("\nReading FLOW file into structure array\nPath: " + table_path + "\n");
}

std::string load_done(int64_t records, int64_t skipped) {
  std::string text;
  if (skipped != 0)
    text += "Skipped " + std::to_string(skipped) + " lines of the DFLOW file with fewer than four fields\n";
  // Subscripts start at 0, so 2 records give "0 to 1".
  text += "Successfully read " + std::to_string(records) + " records from the DFLOW file\n" +
          "Subscripts range from 0 to " + std::to_string(records - 1) + "\n\nRead_all completed\n";
  return crlf(text);
}

std::string output_lines(const std::vector<int32_t> &reaches, bool n01) {
  std::string text;
  text.reserve(reaches.size() * 24);
  for (int32_t reach : reaches) {
    text += n01 ? "Output ROID: " : "Output Roid: ";
    text += std::to_string(reach);
    text += "\r\n";
  }
  return text;
}

std::string results_text(const std::vector<int32_t> &reaches) {
  std::string text = "\"com_id\"\r\n";
  text.reserve(reaches.size() * 10);
  for (int32_t reach : reaches) {
    // Reach 0 is never a result: 5, 0, 7 gives lines for 5 and 7 only.
    if (reach == 0) continue;
    text += std::to_string(reach);
    text += "\r\n";
  }
  return text;
}

std::string link_line(int64_t from, int64_t to, int32_t level, int32_t code) {
  return std::to_string(from) + "," + std::to_string(to) + "," + std::to_string(level) + "," +
         std::to_string(code) + "\r\n";
}

namespace {

// Borrows the caller's string, which stays alive because call_on_small_stack joins the thread
// before it returns.
struct SmallStackCall {
  const std::string *request;
  int32_t status;
};

void *call_thread(void *arg) {
  auto *call = static_cast<SmallStackCall *>(arg);
  call->status = drainnavigation(call->request->c_str());
  return nullptr;
}

}  // namespace

int32_t call_on_small_stack(const std::string &request, size_t stack_bytes) {
  SmallStackCall call{&request, -1};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  if (pthread_create(&thread, &attr, call_thread, &call) != 0) std::abort();
  // The join must come before `status` is read, and before `call`, which the thread writes to,
  // goes out of scope.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return call.status;
}

int start_cli(const std::string &request) {
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    const char *argv[] = {MARVOT_CLI, request.c_str(), nullptr};
    execv(MARVOT_CLI, const_cast<char *const *>(argv));
    // Reached only if execv fails. _exit skips the exit handlers and stream buffers copied from
    // the parent, which would otherwise run or be written twice.
    _exit(127);
  }
  return static_cast<int>(pid);
}

ChildEnd wait_child(int pid) {
  ChildEnd end;
  int raw = 0;
  // On failure the defaults remain: not exited, status -1, signal 0.
  if (waitpid(static_cast<pid_t>(pid), &raw, 0) < 0) return end;
  if (WIFEXITED(raw)) {
    end.exited = true;
    end.status = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    end.signal = WTERMSIG(raw);
  }
  return end;
}

ChildEnd wait_child_for(int pid, int seconds) {
  for (int waited_ms = 0; waited_ms < seconds * 1000; waited_ms += 10) {
    int raw = 0;
    // WNOHANG returns 0 while the child still runs, so the loop looks every 10 ms: 3 seconds allow
    // 300 looks.
    const pid_t done = waitpid(static_cast<pid_t>(pid), &raw, WNOHANG);
    if (done == static_cast<pid_t>(pid)) {
      ChildEnd end;
      if (WIFEXITED(raw)) {
        end.exited = true;
        end.status = WEXITSTATUS(raw);
      } else if (WIFSIGNALED(raw)) {
        end.signal = WTERMSIG(raw);
      }
      return end;
    }
    if (done < 0) return ChildEnd{};
    usleep(10000);
  }
  kill(static_cast<pid_t>(pid), SIGKILL);
  // The killed child still has to be collected, or it would stay behind as a zombie.
  ChildEnd end = wait_child(pid);
  end.timed_out = true;
  return end;
}

ChildEnd run_cli(const std::string &request) { return wait_child(start_cli(request)); }
