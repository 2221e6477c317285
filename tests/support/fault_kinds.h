// The faults that the sweeps make happen, each with the error it gives.
#ifndef MARVOT_TESTS_SUPPORT_FAULT_KINDS_H_
#define MARVOT_TESTS_SUPPORT_FAULT_KINDS_H_

#include <cerrno>

#include "platform/platform.h"

struct FaultKind {
  FaultOp op;
  int error;
  const char *name;
};

inline const FaultKind kFaultKinds[] = {
    {FaultOp::kAllocation, ENOMEM, "allocation"}, {FaultOp::kOpen, EACCES, "open EACCES"},
    {FaultOp::kOpen, EMFILE, "open EMFILE"},      {FaultOp::kRead, EIO, "read"},
    {FaultOp::kWrite, EIO, "write"},              {FaultOp::kFlush, EIO, "flush"},
    {FaultOp::kClose, EIO, "close"},              {FaultOp::kThreadStart, EAGAIN, "thread start"},
};

#endif  // MARVOT_TESTS_SUPPORT_FAULT_KINDS_H_
