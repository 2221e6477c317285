// The sweep: one representative call, and each command, run again and again,
// each time with the k-th allocation, open, read, write, flush or close
// made to fail, for every k the call reaches. Whatever fails, the outcome
// is a documented one and a call never says it completed on a results file
// that is not whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "entry/entry.h"
#include "fault_support.h"
#include "marvot_navigate.h"
#include "platform/platform.h"
#include "fault_kinds.h"
#include "test_support.h"
#include "toolkit.h"

namespace {


// The sweeps run with one thread and with three: a load then reads and
// parses in pieces on worker threads, and one that cannot start leaves its
// share to the others.
const char *const kThreadCounts[] = {"1", "3"};

constexpr int64_t kMostOperations = 100000;  // a sweep that ran away

bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

struct Sweep {
  ScratchDir dir;
  std::string request, messages_path, results_path, flow_path;
  CallResult clean;

  Sweep() {
    flow_path = dir.path + "net/dflow.txt";
    write_file(flow_path, representative_table());
    request = request_for(dir, "N01N02N03N04", "100");
    messages_path = dir.path + "t.out";
    results_path = dir.path + "net/results.txt";
    clean = call();
  }

  // The call alone, with the fault armed when `kind` is given; `reached`
  // tells whether the call came to the armed operation.
  CallResult call(const FaultKind *kind = nullptr, int64_t k = 0, bool *reached = nullptr) {
    std::remove(messages_path.c_str());
    std::remove(results_path.c_str());
    CallResult r;
    if (kind != nullptr) arm_fault(kind->op, k, kind->error);
    r.status = drainnavigation(request.c_str());
    if (kind != nullptr) *reached = disarm_fault();
    r.messages = file_exists(messages_path) ? read_file(messages_path) : "<none>";
    r.results = file_exists(results_path) ? read_file(results_path) : "<none>";
    return r;
  }
};

// What a call that met the fault may have done, by its return value.
void expect_documented(const Sweep &s, const FaultKind &kind, const CallResult &r, const std::string &row) {
  const std::string whole_results = s.clean.results;
  if (contains(r.messages, "Navigation completed")) {
    EXPECT_EQ(r.results, whole_results) << row << ": completed on results that are not whole";
  }
  switch (r.status) {
    case kCallDone:
      EXPECT_EQ(r.messages, s.clean.messages) << row;
      EXPECT_EQ(r.results, whole_results) << row;
      break;
    case kCallNoMessageFile:
      EXPECT_TRUE(kind.op == FaultOp::kOpen || kind.op == FaultOp::kAllocation) << row;
      EXPECT_EQ(r.messages, "<none>") << row;
      EXPECT_EQ(r.results, "<none>") << row;
      break;
    case kCallNoResultsFile:
      EXPECT_TRUE(kind.op == FaultOp::kOpen) << row;
      EXPECT_TRUE(ends_with(r.messages, " was not opened\r\n")) << row;
      EXPECT_EQ(r.results, "<none>") << row;
      break;
    case kCallOutOfMemory:
      EXPECT_TRUE(kind.op == FaultOp::kAllocation || kind.error == EMFILE) << row;
      if (kind.op == FaultOp::kAllocation && r.messages != "<none>") {
        EXPECT_TRUE(ends_with(r.messages, "Out of memory\r\n")) << row << "\n" << r.messages;
      }
      if (kind.op == FaultOp::kOpen) {
        EXPECT_TRUE(ends_with(r.messages, "No file descriptor is free to open " + s.flow_path + "\r\n"))
            << row << "\n" << r.messages;
      }
      break;
    case kCallIncomplete:
      EXPECT_TRUE(kind.op != FaultOp::kAllocation && kind.op != FaultOp::kOpen) << row;
      if (kind.op == FaultOp::kRead) {
        EXPECT_TRUE(ends_with(r.messages, "The input file " + s.flow_path + " could not be read in full\r\n"))
            << row << "\n" << r.messages;
        EXPECT_EQ(r.results, "\"com_id\"\r\n") << row << ": walked part of a table";
      }
      break;
    case kProcessEnded + 1:
      // The one documented process end a fault can cause: a table that
      // cannot be opened for a reason that is not a lack of resources.
      EXPECT_TRUE(kind.op == FaultOp::kOpen && kind.error == EACCES) << row;
      EXPECT_TRUE(ends_with(r.messages, "The file dflow.txt was not opened.\r\n")) << row;
      EXPECT_EQ(r.results, "\"com_id\"\r\n") << row;
      break;
    default:
      ADD_FAILURE() << row << ": undocumented status " << r.status;
  }
}

TEST(FaultSweep, EveryFailingOperationOfACallHasADocumentedOutcome) {
  std::string clean_results;
  for (const char *threads : kThreadCounts) {
  set_environment("MARVOT_THREADS", threads);
  Sweep s;
  if (clean_results.empty()) clean_results = s.clean.results;
  EXPECT_EQ(s.clean.results, clean_results) << threads << " threads";
  ASSERT_EQ(s.clean.status, kCallDone);
  ASSERT_TRUE(ends_with(s.clean.messages, "Navigation completed\r\n"));
  ASSERT_TRUE(contains(s.clean.messages, "Skipped 1 lines"));
  ASSERT_GT(result_reaches(s.clean.results).size(), 200u);
  for (const FaultKind &kind : kFaultKinds) {
    int64_t k = 1;
    for (;; ++k) {
      ASSERT_LT(k, kMostOperations) << kind.name;
      bool reached = false;
      const CallResult r = s.call(&kind, k, &reached);
      const std::string row = std::string(threads) + " threads, " + kind.name + " #" + std::to_string(k) +
                              " -> " + std::to_string(r.status);
      if (!reached) {
        // Past the last operation of its kind, the call is the clean one.
        EXPECT_EQ(r.status, kCallDone) << row;
        EXPECT_EQ(r.messages, s.clean.messages) << row;
        EXPECT_EQ(r.results, s.clean.results) << row;
        break;
      }
      expect_documented(s, kind, r, row);
    }
    std::printf("%s threads: %-12s %lld operations swept\n", threads, kind.name, static_cast<long long>(k - 1));
    // One thread starts none.
    if (kind.op != FaultOp::kThreadStart || std::string(threads) != "1") {
      EXPECT_GT(k, 1) << kind.name << ": the call never reached such an operation";
    }
  }
  }
  set_environment("MARVOT_THREADS", "");
}

// The reaches of a flow table's text, each once, as a lengths table gives
// them: every reach 0.5 long, so that distances are not counts.
std::string lengths_of(const std::string &table) {
  std::set<long long> reaches;
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    long long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%lld,%lld,", &from, &to) == 2 && line.find(',', line.find(',') + 1) != std::string::npos) {
      if (from != 0) reaches.insert(from);
      if (to != 0) reaches.insert(to);
    }
  }
  std::string text = "reach_id,length\n";
  for (long long r : reaches) text += std::to_string(r) + ",0.5\n";
  return text;
}

// Standard output and error of the commands run in this process go to
// /dev/null while they are swept: what they say is not the point here.
struct QuietStreams {
  int saved[2];
  QuietStreams() {
    std::fflush(stdout);
    std::fflush(stderr);
    const int null_fd = open("/dev/null", O_WRONLY);
    for (int fd : {1, 2}) {
      saved[fd - 1] = dup(fd);
      dup2(null_fd, fd);
    }
    close(null_fd);
  }
  ~QuietStreams() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd : {1, 2}) {
      dup2(saved[fd - 1], fd);
      close(saved[fd - 1]);
    }
  }
};

// One command of the program, run through its own entry on files of one
// folder; `out` is its --out file, empty for check, which writes to
// standard output.
struct CommandCase {
  const char *name;
  std::vector<std::string> args;
  std::string out;
  std::vector<int> statuses;  // what a fault may end it with, beside its clean status
};

// The arguments are laid out before the fault is armed: only the
// command's own operations count.
int run_command(const CommandCase &c, std::vector<char *> &argv) {
  const int argc = static_cast<int>(argv.size());
  if (std::strcmp(c.name, "batch") == 0) return batch_command(argc, argv.data());
  if (std::strcmp(c.name, "check") == 0) return check_command(argc, argv.data());
  return distance_command(c.name, argc, argv.data());
}

// The commands batch, check, distance and nearest, each through its own
// entry, with the k-th operation of each kind made to fail for every k it
// reaches. Each ends with its clean status or 2 (trouble), never crashes;
// its inputs stay byte for byte as they were; its --out file is the whole
// one or the old one, and nothing else is left in the folder.
TEST(FaultSweep, EveryFailingOperationOfACommandLeavesItsFilesWholeOrAsTheyWere) {
  ScratchDir dir;
  const std::string table = dir.path + "dflow.txt", lengths = dir.path + "lengths.csv",
                    starts = dir.path + "starts.txt", targets = dir.path + "targets.txt",
                    out = dir.path + "rows.csv";
  const std::string table_text = representative_table();
  write_file(table, table_text);
  write_file(lengths, lengths_of(table_text));
  // The mark of a UTF-8 file before the first start.
  write_file(starts, "\xEF\xBB\xBF" "100\n15\n");
  write_file(targets, "1\n3015\n2150\n");
  const std::string old_out = "the rows of an earlier run\n";
  const CommandCase cases[] = {
      {"batch", {"--table", table, "--checks", "N01,N02,N03,N04", "--starts", starts, "--reach", "15",
                 "--out", out}, out, {2}},
      {"check", {"--table", table, "--lengths", lengths}, "", {2}},
      {"distance", {"--table", table, "--lengths", lengths, "--starts", starts, "--direction", "up",
                    "--out", out}, out, {2}},
      {"nearest", {"--table", table, "--lengths", lengths, "--starts", starts, "--targets", targets,
                   "--direction", "down", "--k", "2", "--out", out}, out, {2}},
  };
  const Tree inputs = tree_of(dir.path);
  for (const CommandCase &c : cases) {
    std::vector<std::string> args = c.args;
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    const auto run = [&](const FaultKind *kind, int64_t k, bool *reached, std::string &written) {
      write_file(out, old_out);
      int status = 0;
      {
        QuietStreams quiet;
        if (kind != nullptr) arm_fault(kind->op, k, kind->error);
        status = run_command(c, argv);
        if (kind != nullptr) *reached = disarm_fault();
      }
      Tree after = tree_of(dir.path);
      written = after[out.substr(dir.path.size())];
      after.erase(out.substr(dir.path.size()));
      Tree before = inputs;
      before.erase(out.substr(dir.path.size()));
      EXPECT_EQ(after, before) << c.name << ": an input changed, or a file was left behind";
      return status;
    };
    std::string whole;
    bool unused = false;
    const int clean = run(nullptr, 0, &unused, whole);
    ASSERT_TRUE(clean == 0 || (std::string(c.name) == "check" && clean == 1)) << c.name << " " << clean;
    if (!c.out.empty()) {
      ASSERT_GT(whole.size(), 30u) << c.name;
      ASSERT_NE(whole, old_out) << c.name;
    }
    for (const char *threads : kThreadCounts) {
      set_environment("MARVOT_THREADS", threads);
      for (const FaultKind &kind : kFaultKinds) {
        int64_t k = 1;
        for (;; ++k) {
          ASSERT_LT(k, kMostOperations) << kind.name;
          bool reached = false;
          std::string written;
          const int status = run(&kind, k, &reached, written);
          const std::string row = std::string(c.name) + ", " + threads + " threads, " + kind.name + " #" +
                                  std::to_string(k) + " -> " + std::to_string(status);
          if (!reached) {
            EXPECT_EQ(status, clean) << row;
            if (!c.out.empty()) {
              EXPECT_EQ(written, whole) << row;
            }
            break;
          }
          const bool documented =
              status == clean ||
              std::find(c.statuses.begin(), c.statuses.end(), status) != c.statuses.end();
          EXPECT_TRUE(documented) << row << ": undocumented status";
          if (c.out.empty()) continue;
          if (status == 0) {
            EXPECT_EQ(written, whole) << row << ": success on an output not whole";
          } else {
            EXPECT_EQ(written, old_out) << row << ": a failed command changed its output";
          }
        }
        std::printf("%s, %s threads: %-12s %lld operations swept\n", c.name, threads, kind.name,
                    static_cast<long long>(k - 1));
        if (kind.op == FaultOp::kOpen || kind.op == FaultOp::kAllocation || kind.op == FaultOp::kRead) {
          EXPECT_GT(k, 1) << c.name << ": never reached a " << kind.name;
        }
      }
    }
    set_environment("MARVOT_THREADS", "");
  }
}

}  // namespace
