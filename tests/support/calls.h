// Calls of drainnavigation from a test: on a table of links, with the
// request they send, and what they wrote.
#ifndef MARVOT_TESTS_SUPPORT_CALLS_H_
#define MARVOT_TESTS_SUPPORT_CALLS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "flow_tables.h"
#include "core/run_state.h"
#include "scratch_dir.h"

// What one call wrote.
struct CallResult {
  int32_t status;
  std::string messages;  // the message file, as on disk
  std::string results;   // results.txt, as on disk
};

// Writes `links` as dir/net/dflow.txt and calls drainnavigation with the
// given checks and start (CU "t", ViewName "net/").
CallResult run_call(const ScratchDir &dir, const std::vector<Link> &links,
                    const std::string &checks, const std::string &start);

// The reaches of a results file after its header, in order.
std::vector<ReachId> result_reaches(const std::string &results);

// The request that run_call sends.
std::string request_for(const ScratchDir &dir, const std::string &checks,
                        const std::string &start);

// Runs drainnavigation on a thread whose stack is `stack_bytes`: a walk
// that recursed per reach would overflow it on a long network. POSIX
// threads only.
int32_t call_on_small_stack(const std::string &request, size_t stack_bytes);

#endif  // MARVOT_TESTS_SUPPORT_CALLS_H_
