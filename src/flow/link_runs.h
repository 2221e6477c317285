// Building the link runs of a numbered network. Internal to src/flow.
#ifndef MARVOT_FLOW_LINK_RUNS_H_
#define MARVOT_FLOW_LINK_RUNS_H_

#include "core/network.h"

// The numbered links: for each, the dense reach whose run it joins, the
// dense reach at its other end, and its level and code.
struct RunInput {
  const int64_t *key_end;
  const int64_t *far_end;
  const int32_t *branch_level;
  const int32_t *flow_code;
};

// Builds `runs` over reaches 0 to slots - 1 and the extra slot `slots`;
// with `mainstem`, the mainstem choice too: N01's when `downstream`, else
// N02's.
void build_link_runs(const RunInput &in, size_t links, uint32_t slots, WorkerCrew &crew, bool downstream,
                     bool mainstem, LinkRuns &runs);

// Builds the run heads of `runs` from its compressed rows.
void build_run_heads(uint32_t slots, WorkerCrew &crew, LinkRuns &runs);

#endif  // MARVOT_FLOW_LINK_RUNS_H_
