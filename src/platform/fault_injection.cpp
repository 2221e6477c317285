// The test hook that makes one chosen allocation, open, read, write, flush
// or close fail. Inert unless a test arms it: each injection point then
// costs one load of a flag that is false. Worker threads of a load reach
// the points too, so the counts are atomic: which thread meets the n-th
// operation may vary, what the call then reports does not.
#include <atomic>

#include "platform/platform.h"

namespace {

struct FaultPlan {
  std::atomic<bool> armed{false};
  FaultOp op = FaultOp::kOpen;
  int64_t nth = 0;
  int error = 0;
  std::atomic<bool> fired{false};
  std::atomic<int64_t> seen[kFaultOps] = {};
};

FaultPlan plan;  // one per process: armed and disarmed between calls

void reset(FaultOp op, int64_t nth, int error, bool armed) {
  plan.armed.store(false);
  plan.op = op;
  plan.nth = nth;
  plan.error = error;
  plan.fired.store(false);
  for (auto &n : plan.seen) n.store(0);
  plan.armed.store(armed);
}

}  // namespace

void arm_fault(FaultOp op, int64_t nth, int error) { reset(op, nth, error, true); }

bool disarm_fault() {
  const bool fired = plan.fired.load();
  reset(FaultOp::kOpen, 0, 0, false);
  return fired;
}

int64_t fault_operations(FaultOp op) { return plan.seen[static_cast<int>(op)].load(); }

int injected_fault(FaultOp op) {
  if (!plan.armed.load(std::memory_order_relaxed)) return 0;
  const int64_t n = plan.seen[static_cast<int>(op)].fetch_add(1) + 1;
  if (op != plan.op || n != plan.nth) return 0;
  plan.fired.store(true);
  return plan.error;
}
