// marvot-navigate: runs one navigation request from the command line, or
// one of the commands batch and check.
#include <cstdio>
#include <cstring>

#include "marvot_navigate.h"
#include "toolkit.h"

namespace {

const char kUsage[] =
    "usage: marvot-navigate REQUEST\n"
    "       marvot-navigate --help\n"
    "       marvot-navigate batch --table PATH --checks CODES --starts PATH ...\n"
    "       marvot-navigate check --table PATH\n"
    "\n"
    "Runs one navigation request through drainnavigation and exits with the\n"
    "value it returns.\n"
    "\n"
    "REQUEST is six fields separated by backticks (`); a run of backticks is\n"
    "one separator, and fields behind the sixth are ignored:\n"
    "  1 Checks     the walks: N01 downstream main path, N02 upstream main\n"
    "               path, N03 upstream with every tributary, N04 downstream\n"
    "               with every divergence; any order, other text ignored\n"
    "  2 Reach      the start reach, a decimal number\n"
    "  3 CU         the unit code: names the message file CU.out\n"
    "  4 ViewName   begins the names of the flow table and results files\n"
    "  5 Data Path  written to the message file only\n"
    "  6 directory  the message directory, usually ending in a separator\n"
    "\n"
    "Files (paths are plain concatenations, no separator is added):\n"
    "  read    directory + ViewName + dflow.txt   the flow table\n"
    "  written directory + CU + .out              the message file (log)\n"
    "  written directory + ViewName + results.txt the reaches output\n"
    "\n"
    "Example:\n"
    "  marvot-navigate 'N01N03`5329293`walker`walker/`none`./'\n"
    "\n"
    "Exit status:\n"
    "  0   the request ran; both files are complete\n"
    "  1   the flow table is missing or holds no record (see the message file)\n"
    "  2   fewer than six fields: no file written\n"
    "  3   the message file cannot be created: no file written\n"
    "  4   the results file cannot be created (see the message file)\n"
    "  5   out of memory, or no file descriptor free for the flow table\n"
    "  6   a file could not be written or read in full (see the message file)\n"
    "  7   the request names one file for two roles: no file written\n"
    "  64  usage error of this program\n"
    "\n"
    "The commands batch (many starts on one table, loaded once) and check (the\n"
    "faults of a flow table) each explain themselves with --help.\n";

}  // namespace

int main(int argc, char **argv) {
  // As a request, "batch" or "check" is one field and returns 2, so naming
  // the commands by it takes nothing away.
  if (argc >= 2 && std::strcmp(argv[1], "batch") == 0) return batch_command(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "check") == 0) return check_command(argc - 2, argv + 2);
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return kUsageError;
  }
  return drainnavigation(argv[1]);
}
