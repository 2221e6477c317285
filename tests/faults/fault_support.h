// Helpers of the fault tests: the representative call whose every
// operation the sweep makes fail, and whether a build can take limits.
#ifndef MARVOT_TESTS_FAULTS_FAULT_SUPPORT_H_
#define MARVOT_TESTS_FAULTS_FAULT_SUPPORT_H_

#include <cstdint>
#include <string>

// A chain with tributaries and divergences, a few hundred links and one
// line with too few fields, as dflow.txt bytes: every walk outputs reaches.
std::string representative_table();

// A chain 1 -> 2 -> ... -> `reaches` as dflow.txt bytes.
std::string chain_table(int32_t reaches);

// True in builds with AddressSanitizer, whose shadow memory no address
// space limit leaves room for.
bool built_with_asan();

#endif  // MARVOT_TESTS_FAULTS_FAULT_SUPPORT_H_
