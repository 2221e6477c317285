/*
 * Builds dflow.txt texts link by link, one branched and one a plain chain, and tells at compile
 * time whether AddressSanitizer is on.
 */
#include "fault_support.h"

#include "flow_tables.h"

std::string representative_table() {
  std::string t = kFlowHeader;
  for (int32_t i = 1; i < 200; ++i) t += link_line(i, i + 1, 0, 709);
  for (int32_t i = 10; i < 200; i += 10) {
    t += link_line(1000 + i, i, 1, 709);
    t += link_line(2000 + i, 1000 + i, 1, 709);
  }
  t += "77,78\r\n";  // too few fields: skipped and counted
  // Each divergence leaves the chain and rejoins it three reaches down: 15 -> 3015 -> 18, beside
  // 15 -> 16 -> 17 -> 18.
  for (int32_t i = 15; i < 190; i += 30) {
    t += link_line(i, 3000 + i, 1, 714);
    t += link_line(3000 + i, i + 3, 1, 709);
  }
  return t;
}

std::string chain_table(int32_t reaches) {
  std::string t = kFlowHeader;
  for (int32_t r = 1; r < reaches; ++r) t += link_line(r, r + 1, 0, 709);
  return t;
}

bool built_with_asan() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}
