// The command-line program's two commands beside a single request: batch
// navigation over one loaded flow table, and the check of a flow table.
#ifndef MARVOT_TOOLS_TOOLKIT_H_
#define MARVOT_TOOLS_TOOLKIT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "flow.h"
#include "run_state.h"

// The library never returns this status, so it tells a usage error apart.
constexpr int kUsageError = 64;

// The commands, given the arguments after their name. Each returns the
// program's exit status.
int batch_command(int argc, char **argv);
int check_command(int argc, char **argv);

// ---- Command-line pieces shared by the commands

// Reads option `name` at argv[i], as "--name VALUE" or "--name=VALUE".
// Returns 0 when argv[i] is not that option, 1 when it is, with `value` set
// and `i` on the last argument taken, -1 when its value is missing.
int take_option(int argc, char **argv, int &i, const char *name, std::string &value);

// Prints "marvot-navigate COMMAND: WHAT" and a pointer to --help on
// standard error. Returns kUsageError.
int usage_error(const char *command, const std::string &what);

// `text` quoted for a message, non-printing bytes as \xNN, cut at 40 bytes.
std::string quoted(std::string_view text);

// ---- Batch

// How a start line reads.
enum class StartLine { kReach, kBlank, kNotNumber, kOutOfRange };

// Reads a start: optional blanks (space, tab), an optional sign, digits,
// then optional blanks or CR; the value must lie in the 32-bit signed range.
// A line of blanks and CR alone is kBlank.
StartLine parse_start(std::string_view text, ReachId &start);

// Sets `flags` from a list such as "N01,N03": comma-separated codes, N01 to
// N04 only. Returns false, with `bad` set to the first item that is not
// such a code, otherwise.
bool parse_check_codes(std::string_view list, CheckFlags &flags, std::string &bad);

// Reads the starts of the file at `path`, appended to `starts`. Returns
// false with `error` set when the file cannot be opened or a line is not a
// start (naming its line number and what was found).
bool read_starts(const std::string &path, std::vector<ReachId> &starts, std::string &error);

// Loads the flow table at `path` into state.flow by the library's loading
// rules and builds both key orders. Returns false when it cannot be opened;
// `read_error` is the system's error code when a read failed, else 0.
bool load_batch_table(const std::string &path, RunState &state, FlowLoad &load, int &read_error);

// What one start gave.
struct StartResult {
  ReachId start;
  int64_t reaches;            // rows written for it
  uint8_t navigation_errors;  // bit n-1: walk Nn wrote NAVIGATION ERROR
};

// Runs every start as a fresh call on the loaded table, with the walks of
// state.checks, and writes the rows "start,reach\n" to `out`, reach 0 left
// out (the header is the caller's). One StartResult per start, in order.
// With `show_progress`, a progress line goes to standard error once the
// batch has run for a second. Returns 0, or the system's error code of the
// first write to `out` that failed.
int run_batch(RunState &state, const std::vector<ReachId> &starts, std::FILE *out,
              std::vector<StartResult> &results, bool show_progress);

// ---- Check

// A link of the table and its line in the file.
struct LinkOnLine {
  int64_t line;
  FlowRecord link;
};

// One (from, to) pair standing on several lines.
struct DuplicatedLink {
  ReachId from_id;
  ReachId to_id;
  std::vector<int64_t> lines;  // ascending
};

// A strongly connected group of reaches over the 709 and 714 links.
struct Cycle {
  std::vector<ReachId> reaches;  // ascending
  std::vector<int64_t> lines;    // its 709 and 714 links, ascending
};

// The shape of the network.
struct TableSummary {
  int64_t links = 0;
  int64_t reaches = 0;  // distinct ids other than 0
  int64_t basins = 0;   // outlets: reaches no 709 or 714 link leaves
  ReachId largest_outlet = 0;
  int64_t largest_basin = 0;  // reaches that drain to it over 709 and 714
  ReachId longest_headwater = 0;
  int64_t longest_stem = 0;  // reaches of the N01 walk from that headwater
};

// Everything the check found, each list in the order of the file (cycles in
// the order of their lowest reach id).
struct CheckReport {
  std::vector<LinkOnLine> self_loops;
  std::vector<DuplicatedLink> duplicated_links;
  std::vector<Cycle> cycles;
  std::vector<LinkOnLine> zero_links;  // links that name reach 0
  std::vector<int64_t> skipped_lines;
  std::vector<LinkOnLine> other_codes;  // warnings: codes other than 709, 714
  TableSummary summary;
};

// Exit statuses of the check.
enum CheckStatus { kCheckClean = 0, kCheckFaults = 1, kCheckNoTable = 2 };

// Loads the table at `path` and fills `report`. Returns kCheckNoTable, with
// `error` set, when it cannot be opened or yields no record; else
// kCheckFaults when any fault was found, kCheckClean otherwise. Never ends
// the process.
int check_flow_table(const std::string &path, CheckReport &report, std::string &error);

// Examines a loaded table: `table` with both key orders and its load order,
// `load` with the line number of every record.
void check_loaded_table(RunState &state, const FlowLoad &load, CheckReport &report);

// Faults in the report; warnings do not count.
int64_t fault_count(const CheckReport &report);

// Writes the report as text, one finding per line, then the summary.
void print_check_report(const CheckReport &report, std::FILE *out);

#endif  // MARVOT_TOOLS_TOOLKIT_H_
