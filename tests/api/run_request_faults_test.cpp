// marvot_run_request under every fault the call can meet: the k-th
// allocation, open, read, write, flush or close made to fail, for every k
// the call reaches. Each time it returns what drainnavigation returns (1
// where that one ends its process, in a child here) and leaves the same
// files, byte for byte.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "marvot.h"
#include "marvot_navigate.h"
#include "platform/platform.h"
#include "fault_kinds.h"
#include "test_support.h"

namespace {


constexpr int64_t kMostOperations = 20000;  // a sweep that ran away
constexpr int kReachedBit = 64;  // beside a status, in the child's exit status

struct Outcome {
  int status;
  bool reached;
  std::string messages, results;
};

std::string taken(const std::string &path) {
  std::string bytes = file_exists(path) ? read_file(path) : "<none>";
  std::remove(path.c_str());
  return bytes;
}

TEST(RunRequestFaults, EveryFaultGivesWhatTheCallGives) {
  set_environment("MARVOT_THREADS", "1");  // one order of operations
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir.path + "net/dflow.txt",
                         "from_id,to_id,branch_level,flow_code\r\n11,12,0,709\r\n12,13,0,709\r\n"
                         "15,13,1,709\r\n7,8\r\n16,15,0,709\r\n13,14,0,709\r\n13,18,1,709\r\n"));
  const std::string request = request_for(dir, "N01N02N03N04", "13");
  const std::string messages = dir.path + "t.out";
  const std::string results = dir.path + "net/results.txt";
  bool ended = false;  // a fault met where the call ends its process
  for (const FaultKind &kind : kFaultKinds) {
    if (kind.op == FaultOp::kThreadStart) continue;  // on one thread none starts
    int64_t k = 1;
    for (;; ++k) {
      ASSERT_LT(k, kMostOperations) << kind.name;
      // The call in a child, since it may end its process.
      const int code = in_child([&] {
        arm_fault(kind.op, k, kind.error);
        const int32_t status = drainnavigation(request.c_str());
        return status + (disarm_fault() ? kReachedBit : 0);
      });
      const Outcome call{code & ~kReachedBit, (code & kReachedBit) != 0 || code == 1,
                         taken(messages), taken(results)};
      arm_fault(kind.op, k, kind.error);
      const int status = marvot_run_request(request.c_str());
      const Outcome host{status, disarm_fault(), taken(messages), taken(results)};
      const std::string row = std::string(kind.name) + " #" + std::to_string(k);
      EXPECT_EQ(host.status, call.status) << row;
      EXPECT_EQ(host.reached, call.reached) << row;
      EXPECT_EQ(host.messages, call.messages) << row;
      EXPECT_EQ(host.results, call.results) << row;
      if (call.status == 1) ended = true;
      if (!host.reached) {
        EXPECT_EQ(host.status, 0) << row;  // past the last one, the clean call
        break;
      }
    }
    std::printf("%-12s %lld operations swept\n", kind.name, static_cast<long long>(k - 1));
    std::fflush(stdout);  // a child that ends by exit() would write it again
    EXPECT_GT(k, 1) << kind.name << ": the call never reached such an operation";
  }
  EXPECT_TRUE(ended) << "no fault met the table's open, where the call ends its process";
  set_environment("MARVOT_THREADS", "");
}

}  // namespace
