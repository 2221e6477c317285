// marvot-navigate: runs one navigation request from the command line, or
// one of the commands batch and check.
#include <cstdio>
#include <cstring>

#include "marvot_navigate.h"
#include "toolkit.h"

namespace {

// Chooses the program's action from its first argument. main compares that word with the known
// commands and hands the remaining arguments to the matching function, answers help and version
// itself, and otherwise settles whether the word is a mistyped command or a request. The order of
// the tests matters: is_command_word accepts the known commands too, so it may be asked only once
// they have been matched. The chosen function's result becomes the exit status.
const char kUsage[] =
    "usage: marvot-navigate REQUEST\n"
    "       marvot-navigate batch --table PATH --checks CODES --starts PATH ...\n"
    "       marvot-navigate check --table PATH [--basins] [--lengths PATH]\n"
    "       marvot-navigate distance|nearest --table PATH --direction up|down ...\n"
    "       marvot-navigate import SOURCE --out DIR [--format NAME] ...\n"
    "       marvot-navigate attributes --table PATH [--lengths PATH] [--areas PATH] ...\n"
    "       marvot-navigate nesting --table PATH --sites PATH [--out PATH]\n"
    "       marvot-navigate map --table SOURCE --reach ID (--walk CODES | --direction up|down) --out FILE\n"
    "       marvot-navigate -h | --help | -V | --version\n"
    "\n"
    "Runs one navigation request through drainnavigation and exits with the\n"
    "value it returns. The files are exactly what the call writes; what went\n"
    "wrong, and warnings, go to standard error.\n"
    "\n"
    "REQUEST is six fields separated by backticks (`); a run of backticks is\n"
    "one separator, and fields behind the sixth are ignored:\n"
    "  1 Checks     the walks, upper-case codes: N01 downstream main path, N02\n"
    "               upstream main path, N03 upstream with every tributary, N04\n"
    "               downstream with every divergence; any order, other text\n"
    "               ignored (a field naming no walk is warned of)\n"
    "  2 Reach      the start reach, a decimal number: ids are 32-bit signed,\n"
    "               so longer numbers wrap (a start in no link is warned of)\n"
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
    "Example, from the folder of the source tree (writes ./walker.out and\n"
    "examples/walker/results.txt):\n"
    "  marvot-navigate 'N01`5329293`walker`examples/walker/`none`./'\n"
    "\n"
    "Exit status:\n"
    "  0   the request ran; both files are complete\n"
    "  1   the flow table is missing or holds no record: the library ended\n"
    "      the process (see the message file)\n"
    "  2   fewer than six fields: no file written\n"
    "  3   the message file cannot be created: no file written\n"
    "  4   the results file cannot be created (see the message file)\n"
    "  5   out of memory, or no file descriptor free for the flow table\n"
    "  6   a file could not be written or read in full (see the message file)\n"
    "  7   the request names one file for two roles: no file written\n"
    "  64  usage error of this program\n"
    "\n"
    "The commands batch (many starts on one table, loaded once), check (the\n"
    "faults and the shape of a flow table), distance (how far each reach lies\n"
    "from a start) and nearest (the nearest targets of each start) each\n"
    "explain themselves with --help.\n";

// A word of lower-case letters, or one that begins with '-', holds no
// backtick and so is no request (the call would return 2): it is read as a
// command or an option instead.
bool is_command_word(const char *arg) {
  // A backtick marks a request even behind a leading '-', since its first field may hold other
  // text.
  if (arg[0] == '-') return std::strchr(arg, '`') == nullptr;
  // The loop below would find no character to refuse in an empty word and accept it; refused here,
  // it goes on as a request.
  if (arg[0] == '\0') return false;
  for (const char *c = arg; *c != '\0'; ++c)
    if (*c < 'a' || *c > 'z') return false;
  // A misspelling such as bacth gets here; N01 fails at its capital and n01 at its digit, so both
  // count as requests.
  return true;
}

// Returns kUsageError in every case, so that main can return the call itself. The list of commands
// is printed for a bare word but not for an option; it is plain text, so a command added to main
// must be added here by hand.
int unknown_command(const char *word) {
  std::fprintf(stderr, "marvot-navigate: unknown %s %s\n", word[0] == '-' ? "option" : "command",
               quoted(word).c_str());
  if (word[0] != '-')
    std::fputs("The commands are batch, check, distance, nearest, import, attributes, nesting and map, or a "
               "request in one argument.\n", stderr);
  std::fputs("Try 'marvot-navigate --help'.\n", stderr);
  return kUsageError;
}

}  // namespace

int main(int argc, char **argv) {
  // Usage printed for want of an argument is an error and goes to standard error; --help sends the
  // same text to standard output.
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return kUsageError;
  }
  const char *first = argv[1];
  // A command sees only what follows its name: for batch --table t, argc is 4 and the command gets
  // 2 arguments, beginning with --table.
  if (std::strcmp(first, "batch") == 0) return batch_command(argc - 2, argv + 2);
  if (std::strcmp(first, "check") == 0) return check_command(argc - 2, argv + 2);
  if (std::strcmp(first, "distance") == 0 || std::strcmp(first, "nearest") == 0)
    return distance_command(first, argc - 2, argv + 2);
  if (std::strcmp(first, "import") == 0) return import_command(argc - 2, argv + 2);
  if (std::strcmp(first, "attributes") == 0) return attributes_command(argc - 2, argv + 2);
  if (std::strcmp(first, "nesting") == 0) return nesting_command(argc - 2, argv + 2);
  if (std::strcmp(first, "map") == 0) return map_command(argc - 2, argv + 2);
  if (std::strcmp(first, "-h") == 0 || std::strcmp(first, "--help") == 0)
    return print_to_stdout(nullptr, kUsage);
  if (std::strcmp(first, "-V") == 0 || std::strcmp(first, "--version") == 0)
    return print_to_stdout(nullptr, "marvot-navigate " MARVOT_NAVIGATE_VERSION "\n");
  // Tested before the argument count, so that bacth --table t is reported as an unknown command
  // and not as an unquoted request.
  if (is_command_word(first)) return unknown_command(first);
  // A shell splits an unquoted request at its spaces; taking the first piece alone would run a
  // request cut short.
  if (argc != 2) {
    std::fputs("marvot-navigate: give the request as one argument, quoted\n", stderr);
    std::fputs("Try 'marvot-navigate --help'.\n", stderr);
    return kUsageError;
  }
  return request_command(first);
}
