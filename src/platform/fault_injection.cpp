// The test hook that makes one chosen allocation, open, read, write, flush
// or close fail. Inert unless a test arms it: each injection point then
// costs one load of a flag that is false.
#include "platform.h"

namespace {

struct FaultPlan {
  bool armed = false;
  FaultOp op = FaultOp::kOpen;
  int64_t nth = 0;
  int error = 0;
  bool fired = false;
  int64_t seen[kFaultOps] = {};
};

FaultPlan plan;  // one per process: the hook serves a single-threaded test

}  // namespace

void arm_fault(FaultOp op, int64_t nth, int error) {
  plan = FaultPlan{};
  plan.armed = true;
  plan.op = op;
  plan.nth = nth;
  plan.error = error;
}

bool disarm_fault() {
  const bool fired = plan.fired;
  plan = FaultPlan{};
  return fired;
}

int64_t fault_operations(FaultOp op) { return plan.seen[static_cast<int>(op)]; }

int injected_fault(FaultOp op) {
  if (!plan.armed) return 0;
  const int64_t n = ++plan.seen[static_cast<int>(op)];
  if (op != plan.op || n != plan.nth) return 0;
  plan.fired = true;
  return plan.error;
}
