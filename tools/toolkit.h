// The command-line program's two commands beside a single request: batch
// navigation over one loaded flow table, and the check of a flow table.
#ifndef MARVOT_TOOLS_TOOLKIT_H_
#define MARVOT_TOOLS_TOOLKIT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bits.h"
#include "flow/flow.h"
#include "output/output.h"
#include "platform/platform.h"
#include "platform/replacement.h"
#include "core/run_state.h"
#include "native/result_layer.h"

// Exit statuses of the commands, as diff and grep give them: 2 for trouble
// (a file that cannot be opened, read or written, storage run out), 64 for
// a usage error, which the library never returns.
constexpr int kTrouble = 2;
constexpr int kUsageError = 64;

// The commands, given the arguments after their name. Each returns the
// program's exit status.
int batch_command(int argc, char **argv);
int check_command(int argc, char **argv);
// distance or nearest, as `command` names it.
int distance_command(const char *command, int argc, char **argv);
// import: a native network written as dflow.txt, lengths.txt, areas.txt, import.txt.
int import_command(int argc, char **argv);
int attributes_command(int argc, char **argv);  // the attributes of every reach
int nesting_command(int argc, char **argv);     // the nesting of sites (gauges)
int map_command(int argc, char **argv);  // a picture of what a walk found

// The one-request form: calls drainnavigation with `request` and returns
// what it returns. Explains a status other than 0 on standard error (status
// 1 from an exit handler, as the library ends the process), and warns of a
// checks field naming no walk and of a start reach in no link.
int request_command(const char *request);

// ---- Command-line pieces shared by the commands

// Reads option `name` at argv[i], as "--name VALUE" or "--name=VALUE".
// Returns 0 when argv[i] is not that option, 1 when it is, with `value` set
// and `i` on the last argument taken, -1 when its value is missing.
int take_option(int argc, char **argv, int &i, const char *name, std::string &value);

// take_option of the first of `names` that argv[i] is, with `name` set to
// it; 0 when it is none of them.
int take_any_option(int argc, char **argv, int &i, std::span<const char *const> names,
                    std::string &name, std::string &value);

// take_any_option for a command whose every argument is one of `names`:
// true with `name` and `value` set, else false having said why as a usage
// error (its value missing, an unknown option, an argument that is none).
bool take_command_option(const char *command, int argc, char **argv, int &i,
                         std::span<const char *const> names, std::string &name, std::string &value);

// Prints "marvot-navigate COMMAND: WHAT" and a pointer to --help on
// standard error. Returns kUsageError.
int usage_error(const char *command, const std::string &what);

// Prints "marvot-navigate COMMAND: WHAT" on standard error. Returns kTrouble.
int trouble(const char *command, const std::string &what);

// A command's whole run: `options` filled by read(argc, argv, options) (a
// status of 0 or more ends it there: --help, a usage error), then
// run(options). Running out of memory anywhere in either is trouble, "out
// of memory".
template <class Options, class Read, class Run>
int run_command(const char *command, int argc, char **argv, Options options, Read read, Run run) {
  try {
    const int status = read(argc, argv, options);
    if (status >= 0) return status;
    return run(options);
  } catch (const std::bad_alloc &) {
    return trouble(command, "out of memory");
  }
}

// Writes `text` to standard output: returns 0, or kTrouble having said on
// standard error why it could not be written ("marvot-navigate COMMAND:
// cannot write standard output: REASON"; no COMMAND when null).
int print_to_stdout(const char *command, const char *text);

// "cannot VERB the ROLE PATH: REASON", the reason the system's text for
// `error` (a folder, which some systems open, reads as EISDIR when the
// error is 0).
std::string cannot(const char *verb, const char *role, const std::string &path, int error);

// ---- Outputs

// An input file of a command and what it is to the command ("the flow
// table", "the starts file", ...).
struct NamedInput {
  const char *role;
  std::string path;
};

// True, having said "marvot-navigate COMMAND: --out OUT names ROLE PATH"
// on standard error, when `out` names the same file as one of `inputs`,
// through any link. Checked before anything is created, so that no output
// ever destroys an input.
bool output_names_an_input(const char *command, const std::string &out,
                           const std::vector<NamedInput> &inputs);

// Where a command's rows go: standard output, written as they come, or a
// file that takes the place of the one at the path only once it is whole,
// so that a command that fails, is refused or is interrupted leaves the
// old file as it was and no part of a new one.
class CommandOutput {
 public:
  CommandOutput() = default;
  CommandOutput(const CommandOutput &) = delete;
  CommandOutput &operator=(const CommandOutput &) = delete;
  ~CommandOutput();  // an output not finished is abandoned

  // Opens standard output when `path` is empty, else the file's temporary
  // beside it. Returns 0 or the system's error code.
  int open(const std::string &path);

  // Writes all `n` bytes; after a failure, writes are dropped.
  void write(const char *bytes, size_t n);

  // Puts the file in place (standard output: nothing left to do). Returns
  // 0, or the error code of the first write or of the close that failed,
  // with the old file left as it was.
  int finish();

  // The first write's error code, 0 while none failed.
  int error() const { return error_; }

  // finish(), said as trouble for `command` when it fails: "cannot write
  // PATH: reason" (standard output where `path` is empty). Returns 0 or kTrouble.
  int finish_for(const char *command, const std::string &path);

 private:
  Replacement file_;
  bool to_file_ = false;
  bool open_ = false;
  int error_ = 0;
};

// Reads the whole file at `path` into `text`, as text: CR LF as LF, a 0x1A
// byte ending it. Returns kLoaded, or kNotOpened / kReadFailed with `error`
// set to the system's reason.
LoadStatus read_text_file(const std::string &path, std::string &text, int &error);


// ---- Map layers

// What a command writes: its rows as CSV (the default), or the reached
// flowlines of a geometry source with the rows' columns.
enum class RowFormat { kCsv, kGeoJson, kGeoPackage };

struct LayerOptions {
  RowFormat format = RowFormat::kCsv;
  bool has_format = false;
  std::string geometry;     // --geometry: the source holding the flowlines
  std::string geometry_id;  // --geometry-id: its id field, when not found by name
};

// The usage lines of the layer options, for a command's --help.
extern const char kLayerOptionsUsage[];

// Reads --format, --geometry or --geometry-id at argv[i]. Returns 0 when
// argv[i] is none of them, 1 when it took one (`i` on its last argument),
// else kUsageError, having said why on standard error.
int take_layer_option(const char *command, int argc, char **argv, int &i, LayerOptions &options);

// Checks the layer options once every argument is read, and adds the
// geometry source to `inputs` so that --out never replaces it. A layer
// format without --geometry takes its flowlines from `source`, the table
// when the command reads it as a native source (empty otherwise). Returns -1
// when the command may run; kUsageError for --geometry without a layer
// format, a layer format with neither --geometry nor a source, a GeoPackage
// without --out; kTrouble for a layer format in a build without GDAL
// ("built without GDAL").
int check_layer_options(const char *command, LayerOptions &options, const std::string &out,
                        const std::string &source, std::vector<NamedInput> &inputs);

// Writes `rows` as the layer the options ask for, to `out` (standard output
// when empty; a GeoPackage needs a file), through the whole-file
// replacement: a failure leaves the old file as it was and no part of a new
// one. Warns on standard error of rows whose reach the geometry source has
// no flowline for. Returns 0, or kTrouble having said why.
int write_result_layer(const char *command, const LayerOptions &options, const ResultRows &rows,
                       const std::string &out);

// ---- Batch

// How a start line reads.
enum class StartLine { kReach, kBlank, kNotNumber, kOutOfRange };

// Reads a start: optional blanks (space, tab), an optional sign, digits,
// then optional blanks or CR; the value must lie in the signed range of
// `id_width` bits (32 or 64). A line of blanks and CR alone is kBlank.
StartLine parse_start(std::string_view text, int64_t &start, int id_width);
StartLine parse_start(std::string_view text, ReachId &start);  // 32-bit

// Sets `walks` from a run of the walks' codes, with or without a comma
// between two ("N01N03", "N01,N03"), as a request's checks field names
// them. Returns false, with `bad` set to the text from the first place that
// holds no code, for anything else.
bool parse_check_codes(std::string_view list, WalkSet &walks, std::string &bad);

// Reads the starts of the file at `path`, appended to `starts`. Returns 0;
// kTrouble with `error` set when the file cannot be opened or read;
// kUsageError with `error` naming the line number and what was found when a
// line is not a start.
// Starts are read with `id_width` bits; `role` names the file in errors;
// a UTF-8 byte order mark before line 1 is passed over.
int read_starts(const std::string &path, std::vector<int64_t> &starts, std::string &error,
                int id_width = 32, const char *role = "starts file");

// What one start gave.
struct StartResult {
  int64_t start;
  int64_t reaches;            // rows written for it
  WalkSet navigation_errors;  // the bits of the walks that wrote NAVIGATION ERROR
};

// Runs every start as a fresh call on the loaded table, with the walks of
// `walks`, and writes the rows "start,reach\n" to `out`, reach 0 left
// out (the header is the caller's). One StartResult per start, in order.
// With `show_progress`, a progress line goes to standard error once the
// batch has run for a second. Returns 0, or the system's error code of the
// first write to `out` that failed.
int run_batch(const Network &net, WalkSet walks, const std::vector<int64_t> &starts,
              CommandOutput &out, std::vector<StartResult> &results, bool show_progress);

// ---- Check

// A link of the table and its line in the file.
struct LinkOnLine {
  int64_t line;
  FlowRecord link;
};

// One (from, to) pair standing on several lines.
struct DuplicatedLink {
  int64_t from_id;
  int64_t to_id;
  std::vector<int64_t> lines;  // ascending
};

// A strongly connected group of reaches over the 709 and 714 links.
struct Cycle {
  std::vector<int64_t> reaches;  // ascending
  std::vector<int64_t> lines;    // its 709 and 714 links, ascending
};

// One basin: its outlet, its reaches (the outlet among them) and the
// divergences among those.
struct Basin {
  int64_t outlet;
  int64_t reaches;
  int64_t divergences;  // reaches that 709 or 714 links leave to two or more reaches
};

// The shape of the network. Reach 0 is no reach: a headwater is a reach
// that no link from a real reach enters, an outlet one that no 709 or 714
// link to a real reach leaves.
struct TableSummary {
  int64_t links = 0;
  int64_t reaches = 0;  // distinct ids other than 0
  int64_t basins = 0;   // outlets
  int64_t largest_outlet = 0;
  int64_t largest_basin = 0;  // reaches that drain to it over 709 and 714
  int64_t longest_headwater = 0;
  int64_t longest_stem = 0;  // reaches of the N01 walk from that headwater
  int64_t divergences = 0;
  std::vector<Basin> basin_list;  // every basin, largest first (outlet id on ties)
};

// A number in a line's four fields that lies outside the signed range of
// its field, and so loads changed: 32 bits for the level and the code, and
// for the ids unless they are read with 64.
struct OutOfRange {
  int64_t line;
  int field;          // 1 to 4
  int bits;           // the field's width: 32 or 64
  std::string text;   // the digits as written, with their sign
  int64_t loaded;     // what the loading rules make of it
};

// Everything the check found, each list in the order of the file (cycles in
// the order of their lowest reach id).
struct CheckReport {
  int id_width = 32;  // how the ids were read: 32 or 64 bits
  std::vector<LinkOnLine> self_loops;
  std::vector<DuplicatedLink> duplicated_links;
  std::vector<Cycle> cycles;
  std::vector<LinkOnLine> zero_links;  // information: a network start or a terminal
  std::vector<int64_t> skipped_lines;
  std::vector<LinkOnLine> other_codes;  // warnings: codes other than 709, 714
  bool header_reads_as_link = false;    // warning: line 1 is skipped all the same
  std::vector<OutOfRange> out_of_range;  // warnings, the first kOutOfRangeShown
  int64_t out_of_range_count = 0;        // all of them
  TableSummary summary;
};

// How many numbers out of range the report lists one by one.
constexpr size_t kOutOfRangeShown = 100;

// Exit statuses of the check.
enum CheckStatus { kCheckClean = 0, kCheckFaults = 1, kCheckNoTable = kTrouble };

// Loads the table at `path`, ids read with `id_width` bits (32 or 64), and
// fills `report`. The file is read once, so a pipe or a FIFO checks as a
// file does. Returns kCheckNoTable, with `error` set, when it cannot be
// opened or yields no record; else kCheckFaults when any fault was found,
// kCheckClean otherwise. With `network`, the network of that one load is
// kept there, with the lookup of ids. Never ends the process.
int check_flow_table(const std::string &path, CheckReport &report, std::string &error,
                     int id_width = 32, Network *network = nullptr);

// check_flow_table over the text of a table held in memory, as `path`'s
// bytes (a native source's links as import writes them).
int check_flow_text(const std::string &path, const std::string &text, CheckReport &report,
                    std::string &error, int id_width = 32, Network *network = nullptr);

// Examines a loaded table: `table` with both key orders (its load order is
// not needed), `net` built from the same records, `load` with the line
// number of every record.
void check_loaded_table(const FlowTable &table, const Network &net, const LoadStats &load,
                        CheckReport &report);

// Reads the text of a flow table, `size` bytes as they stand in the file,
// for what loading hides: a line 1 that reads as a link, and numbers
// outside the range of their field (ids as report.id_width says), with
// their lines. Lines end as the loader ends them (LF, CR LF, a 0x1A byte).
void scan_table_text(const char *text, size_t size, CheckReport &report);

// Faults in the report; warnings and information do not count.
int64_t fault_count(const CheckReport &report);

// How many basins the summary lists when --basins is not given.
constexpr size_t kBasinsShown = 5;

// Writes the report as text, one finding per line, then the summary, with
// every basin when `all_basins` is set, else the kBasinsShown largest.
void print_check_report(const CheckReport &report, std::FILE *out, bool all_basins);

#endif  // MARVOT_TOOLS_TOOLKIT_H_
