// A process killed in the middle of a long N04 walk: the message file on
// disk is whole up to its last line, since every output line is flushed as
// it is written, and the next call with the same paths starts both files
// afresh.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "marvot_navigate.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

constexpr int32_t kReaches = 3000000;

off_t size_of(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

TEST(Interruption, KilledDuringN04TheLogIsWholeAndTheNextCallStartsAfresh) {
  ScratchDir scratch;
  std::string table = kFlowHeader;
  for (int32_t r = 1; r < kReaches; ++r) table += link_line(r, r + 1, 0, 709);
  write_file(scratch.path + "net/dflow.txt", table);
  table.clear();
  const Fields f{"N04", "1", "t", "net/", "data", scratch.path};
  const std::string messages_path = scratch.path + "t.out";
  const std::string results_path = scratch.path + "net/results.txt";
  const std::string before_walk = message_head(f, 1) + load_head(scratch.path + "net/dflow.txt") +
                                  load_done(kReaches - 1);

  const int pid = start_cli(f.request());
  // Kill once some thousands of reaches are logged: well inside the walk.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (size_of(messages_path) < static_cast<off_t>(before_walk.size() + 100000) &&
         std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kill(pid, SIGKILL);
  const ChildEnd end = wait_child(pid);
  ASSERT_FALSE(end.exited) << "the walk ended before it could be interrupted";
  ASSERT_EQ(end.signal, SIGKILL);

  // The log holds the walk's lines up to the last reach output, each whole.
  const std::string messages = read_file(messages_path);
  ASSERT_GT(messages.size(), before_walk.size());
  ASSERT_EQ(messages.compare(messages.size() - 2, 2, "\r\n"), 0) << "the last line is cut";
  size_t logged = 0;
  for (size_t at = before_walk.size(); at < messages.size(); at = messages.find("\r\n", at) + 2) ++logged;
  ASSERT_LT(logged, static_cast<size_t>(kReaches));
  std::vector<int32_t> reaches;
  for (int32_t r = 1; r <= static_cast<int32_t>(logged); ++r) reaches.push_back(r);
  EXPECT_TRUE(messages == before_walk + output_lines(reaches, false)) << "the log is not the walk's prefix";

  // The results file is never flushed: what reached the disk is whole
  // buffers of the stream, a prefix of the walk's output.
  const std::string results = read_file(results_path);
  EXPECT_EQ(results.size() % kWriterBufferSize, 0u);
  EXPECT_TRUE(results == results_text(reaches).substr(0, results.size()))
      << "the results file is not a prefix of the walk's output";

  // The same request on a small table: both files hold this call alone.
  write_file(scratch.path + "net/dflow.txt", kFlowHeader + link_line(1, 2, 0, 709) + link_line(2, 3, 0, 709));
  ASSERT_EQ(drainnavigation(f.request().c_str()), 0);
  EXPECT_EQ(read_file(messages_path), message_head(f, 1) + load_head(scratch.path + "net/dflow.txt") + load_done(2) +
                                         output_lines({1, 2, 3}, false) + "Navigation completed\r\n");
  EXPECT_EQ(read_file(results_path), results_text({1, 2, 3}));
}

}  // namespace
