// Helpers of the program-interface tests: networks opened through
// libmarvot, navigations as id lists, and the same navigation through a
// drainnavigation call for comparison.
#ifndef MARVOT_TESTS_API_API_SUPPORT_H_
#define MARVOT_TESTS_API_API_SUPPORT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "marvot.h"
#include "test_support.h"

struct NetworkCloser {
  void operator()(marvot_network *n) const { marvot_close(n); }
};
using NetworkPtr = std::unique_ptr<marvot_network, NetworkCloser>;

// Opens table text in memory with `width`; fails the test (and returns
// null) on any status but MARVOT_OK.
NetworkPtr open_text(const std::string &text, int32_t width, int32_t threads = 1);

// The reaches of one navigation, and its NAVIGATION ERROR bits.
struct Walked {
  marvot_status status;
  std::vector<int64_t> ids;
  uint32_t errors;
};
Walked walk(const marvot_network *net, int64_t start, uint32_t walks);

// The checks field of a request for the walk bits: "N01N03", or "none".
std::string checks_field(uint32_t walks);

// Calls drainnavigation on `table` (written as dir/net/dflow.txt once by
// the caller) and returns results.txt as on disk.
std::string call_results(const ScratchDir &dir, uint32_t walks, int64_t start);

// results.txt as a call writes it for `ids`.
std::string results_of(const std::vector<int64_t> &ids);

// A random flow table: `reaches` ids (0, negative ids and the ends of the
// 32-bit range among them), main paths and tributaries with branches,
// other codes, and back links that make cycles. The header line first.
std::string random_table(uint32_t seed, int reaches, std::vector<int64_t> &ids);

#endif  // MARVOT_TESTS_API_API_SUPPORT_H_
