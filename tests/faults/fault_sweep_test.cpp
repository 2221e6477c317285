// The sweep: one representative call, and one batch, run again and again,
// each time with the k-th allocation, open, read, write, flush or close
// made to fail, for every k the call reaches. Whatever fails, the outcome
// is a documented one and a call never says it completed on a results file
// that is not whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "entry.h"
#include "fault_support.h"
#include "marvot_navigate.h"
#include "platform.h"
#include "test_support.h"
#include "toolkit.h"

namespace {

struct Kind {
  FaultOp op;
  int error;
  const char *name;
};

const Kind kKinds[] = {
    {FaultOp::kAllocation, ENOMEM, "allocation"}, {FaultOp::kOpen, EACCES, "open EACCES"},
    {FaultOp::kOpen, EMFILE, "open EMFILE"},      {FaultOp::kRead, EIO, "read"},
    {FaultOp::kWrite, EIO, "write"},              {FaultOp::kFlush, EIO, "flush"},
    {FaultOp::kClose, EIO, "close"},              {FaultOp::kThreadStart, EAGAIN, "thread start"},
};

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
  CallResult call(const Kind *kind = nullptr, int64_t k = 0, bool *reached = nullptr) {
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
void expect_documented(const Sweep &s, const Kind &kind, const CallResult &r, const std::string &row) {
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
  for (const Kind &kind : kKinds) {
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

// The batch command through its own entry: a fault ends it with its status
// for trouble (2), out of memory (5), or a table it cannot open (64); when
// it exits 0 its output is whole.
TEST(FaultSweep, BatchNeverReportsSuccessOnAFault) {
  ScratchDir dir;
  const std::string table = dir.path + "dflow.txt";
  const std::string out = dir.path + "rows.csv";
  write_file(table, representative_table());
  std::vector<std::string> args = {"--table", table, "--checks", "N01,N02,N03,N04",
                                   "--reach", "100", "--reach", "15", "--out", out};
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  const auto run = [&](const Kind *kind = nullptr, int64_t k = 0, bool *reached = nullptr) {
    std::remove(out.c_str());
    if (kind != nullptr) arm_fault(kind->op, k, kind->error);
    const int status = batch_command(static_cast<int>(argv.size()), argv.data());
    if (kind != nullptr) *reached = disarm_fault();
    return status;
  };
  ASSERT_EQ(run(), 0);
  const std::string whole = read_file(out);
  // What batch says on standard error is not checked here: keep it out of
  // the test's log.
  std::fflush(stderr);
  const int saved_stderr = dup(2);
  const int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, 2);
  close(null_fd);
  struct RestoreStderr {
    int fd;
    ~RestoreStderr() {
      std::fflush(stderr);
      dup2(fd, 2);
      close(fd);
    }
  } restore{saved_stderr};
  ASSERT_GT(whole.size(), 1000u);
  for (const char *threads : kThreadCounts) {
  set_environment("MARVOT_THREADS", threads);
  for (const Kind &kind : kKinds) {
    int64_t k = 1;
    for (;; ++k) {
      ASSERT_LT(k, kMostOperations) << kind.name;
      bool reached = false;
      const int status = run(&kind, k, &reached);
      const std::string row = std::string("batch, ") + threads + " threads, " + kind.name + " #" + std::to_string(k) + " -> " +
                              std::to_string(status);
      if (!reached) {
        EXPECT_EQ(status, 0) << row;
        EXPECT_EQ(read_file(out), whole) << row;
        break;
      }
      if (status == 0) {
        EXPECT_EQ(read_file(out), whole) << row;
      } else if (status == 2) {
        // Trouble: a table or starts file that cannot be opened or read,
        // or no memory; standard error says which.
        EXPECT_TRUE(kind.op == FaultOp::kRead || kind.op == FaultOp::kAllocation ||
                    kind.op == FaultOp::kOpen)
            << row;
      } else {
        ADD_FAILURE() << row << ": undocumented status";
      }
    }
    std::printf("batch, %s threads: %-12s %lld operations swept\n", threads, kind.name,
                static_cast<long long>(k - 1));
  }
  }
  set_environment("MARVOT_THREADS", "");
}

}  // namespace
