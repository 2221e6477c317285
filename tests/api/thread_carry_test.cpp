// The thread count chosen at open is the one the network's queries use:
// counted by the threads that nearest starts, with the interface built into
// the test itself so that the fault hook's count is the library's.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "marvot.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

// A main path of `reaches` reaches.
std::string chain_table(int64_t reaches) {
  std::string text = "from_id,to_id,branch_level,flow_code\r\n";
  for (int64_t r = 1; r < reaches; ++r)
    text += std::to_string(r) + "," + std::to_string(r + 1) + ",0,709\r\n";
  return text;
}

// The threads one nearest call starts for 40,000 starts without lengths:
// three chunks of them, in three passes (finding the starts, answering
// them, placing the answers), so up to two threads beside the caller in
// each.
int64_t nearest_thread_starts(marvot_network *net) {
  std::vector<int64_t> starts;
  for (int64_t r = 1; r <= 40000; ++r) starts.push_back(r);
  const int64_t target = 1;
  marvot_result *result = nullptr;
  arm_fault(FaultOp::kThreadStart, INT64_MAX, 0);  // counts, never fails
  const marvot_status status = marvot_nearest(net, nullptr, starts.data(), starts.size(), &target,
                                              1, MARVOT_UPSTREAM, MARVOT_NO_LIMIT, 1, &result);
  const int64_t started = fault_operations(FaultOp::kThreadStart);
  disarm_fault();
  EXPECT_EQ(status, MARVOT_OK);
  size_t n = 0;
  marvot_result_ids(result, &n);
  EXPECT_EQ(n, starts.size());  // each start has the head above it
  marvot_result_free(result);
  return started;
}

TEST(ThreadCarry, NearestUsesTheThreadsChosenAtOpen) {
  const std::string table = chain_table(40000);
  const struct {
    int32_t asked;
    const char *environment_at_open;
    int64_t thread_starts;
  } rows[] = {
      {1, "8", 0},   // one thread asked: the environment does not override it
      {0, "1", 0},   // the environment at open, not at the query
      {4, "1", 6},   // four asked, three chunks: two threads a pass
      {0, "3", 6},
      {2, "8", 3},   // two asked: one thread a pass
  };
  for (const auto &row : rows) {
    set_environment("MARVOT_THREADS", row.environment_at_open);
    const marvot_options options{64, row.asked};
    marvot_network *net = nullptr;
    ASSERT_EQ(marvot_open_text(table.data(), table.size(), &options, &net), MARVOT_OK);
    set_environment("MARVOT_THREADS", "8");  // read again, it would change the count
    EXPECT_EQ(nearest_thread_starts(net), row.thread_starts)
        << row.asked << " asked, MARVOT_THREADS " << row.environment_at_open << " at open";
    marvot_close(net);
  }
  set_environment("MARVOT_THREADS", "");
}

}  // namespace
