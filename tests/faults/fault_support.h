// Helpers of the fault tests: the representative call whose every
// operation the sweep makes fail, and child processes with limits.
#ifndef MARVOT_TESTS_FAULTS_FAULT_SUPPORT_H_
#define MARVOT_TESTS_FAULTS_FAULT_SUPPORT_H_

#include <cstdint>
#include <functional>
#include <string>

// A chain with tributaries and divergences, a few hundred links and one
// line with too few fields, as dflow.txt bytes: every walk outputs reaches.
std::string representative_table();

// A chain 1 -> 2 -> ... -> `reaches` as dflow.txt bytes.
std::string chain_table(int32_t reaches);

// Runs `body` in a forked child and returns what it passes to _exit, or
// -1 when the child did not exit normally.
int in_child(const std::function<int()> &body);

// True in builds with AddressSanitizer, whose shadow memory no address
// space limit leaves room for.
bool built_with_asan();

#endif  // MARVOT_TESTS_FAULTS_FAULT_SUPPORT_H_
