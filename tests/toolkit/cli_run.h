// Running the built command-line program from a test.
#ifndef MARVOT_TESTS_TOOLKIT_CLI_RUN_H_
#define MARVOT_TESTS_TOOLKIT_CLI_RUN_H_

#include <string>
#include <vector>

#include "test_support.h"

// What one run of marvot-navigate gave.
struct CliRun {
  int status;       // the exit status, -1 when it did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs marvot-navigate with `args`, its output captured in files of `dir`.
CliRun run_cli(const ScratchDir &dir, const std::vector<std::string> &args);

#endif  // MARVOT_TESTS_TOOLKIT_CLI_RUN_H_
