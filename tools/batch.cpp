// marvot-navigate batch: many starts on one flow table, loaded and ordered
// once, each start run as a fresh call would run it.
#include <cerrno>
#include <charconv>
#include <chrono>
#include <new>

#include "platform/console.h"
#include "navigation/navigation.h"
#include "table_source.h"
#include "toolkit.h"

namespace {

// Runs the same set of walks from many start reaches over one loaded network and writes the
// outcome as CSV or as a map layer. read_arguments turns the command line into BatchOptions,
// reading the starts before any table is loaded; run_batch_command then opens the output, loads
// the network and checks the starts against its id width. for_each_start drives both outputs: it
// reuses one WalkState and one list of reaches, and hands each start's list to a callback that
// either formats rows or stores them. The summary goes to standard error only once the output is
// finished.
const char kBatchUsage[] =
    "usage: marvot-navigate batch --table PATH --checks CODES\n"
    "                             (--starts PATH | --reach ID)... [--out PATH]\n"
    "                             [--ids 32|64]\n"
    "                             [--format csv|geojson|gpkg --geometry SOURCE]\n"
    "       marvot-navigate batch --help\n"
    "\n"
    "Loads one flow table once and runs the walks from each start reach, as\n"
    "separate requests with the same check codes and that start would, but\n"
    "without loading and ordering the table again for every start.\n"
    "\n"
    "  --table PATH    the flow table, in the format and by the loading rules\n"
    "                  of dflow.txt; the lines that loading skips are\n"
    "                  reported on standard error\n"
    "  --checks CODES  the walks, as a request's checks field names them: a\n"
    "                  run of N01 downstream main path, N02 upstream main\n"
    "                  path, N03 upstream with every tributary, N04\n"
    "                  downstream with every divergence, with or without\n"
    "                  commas (N03N04 or N03,N04); they run in that order\n"
    "  --starts PATH   a file of start reaches, one per line: optional blanks,\n"
    "                  an optional sign, digits, optional blanks; blank lines\n"
    "                  are passed over\n"
    "  --reach ID      one start reach; may be repeated\n"
    "  --out PATH      where the rows go (standard output by default): a file\n"
    "                  put in place once whole, never the table or a starts\n"
    "                  file; a failed batch leaves the old one as it was\n"
    "  --ids 32|64     the id width: 32 (the default) reads ids as a request\n"
    "                  does, modulo 2^32; 64 reads them as signed 64-bit, so\n"
    "                  14-digit ids come back as written (starts too)\n"
    "\n"
    "A native source is read where a flow table is, through GDAL, with nothing\n"
    "written: --table names a .gpkg, .shp, .dbf, .nc, .geojson, .json, .fgb,\n"
    "  .sqlite, .gml or .parquet file, a File Geodatabase or an NHDPlusV2\n"
    "  distribution folder, a folder of .shp or .dbf files (or any path with\n"
    "  --layout or the fields below),\n"
    "  read as the dflow.txt that import writes of it; its ids at 64\n"
    "  bits where they need them, else 32 (--ids chooses)\n"
    "  --layout NAME   how: auto (found from the file and its fields),\n"
    "                  nhdplusv2, plusflow, nhdplushr, routelink, merit,\n"
    "                  hydrorivers, or fields with\n"
    "  --id F | --from F, --to F, --divergence F, --length F, --length-unit km|m,\n"
    "  --area F        the fields of a table of another layout, as import names them\n"
    "\n"
    "Starts come in the order given, --starts and --reach mixed; a start\n"
    "given twice runs twice. Each start runs as a fresh call: its rows are\n"
    "exactly the lines that a request with that start writes to results.txt\n"
    "after the header, in the same order and with the same repeats, reach 0\n"
    "left out. No message file is written.\n"
    "\n"
    "Output: CSV with the header start_id,com_id and one row per reach\n"
    "output, in start order, LF line ends. At the end, standard error gets\n"
    "one line per start: the reaches output, and which walks wrote\n"
    "NAVIGATION ERROR (N01 or N02 on a cycle, N03 past its budget).\n"
    "\n"
    "Example:\n"
    "  marvot-navigate batch --table examples/walker/dflow.txt \\\n"
    "      --checks N01 --reach 5329315 --reach 5329303\n"
    "\n"
    "Exit status:\n"
    "  0   every start ran (a NAVIGATION ERROR does not change it)\n"
    "  2   trouble: the flow table or a starts file cannot be opened or read,\n"
    "      the table holds no record, --out names an input, the output cannot\n"
    "      be written, out of memory (standard error says which)\n"
    "  64  usage error: unknown option, a bad check code or start\n";

constexpr char kCommand[] = "batch";

// Rows are formatted into one buffer and written a buffer at a time.
struct RowWriter {
  // Not owned; it must be set before the first flush, as flush_rows uses it without a test.
  CommandOutput *out = nullptr;
  char buffer[64 * 1024];
  size_t used = 0;
};

void flush_rows(RowWriter &w) {
  w.out->write(w.buffer, w.used);
  w.used = 0;
}

void put_row(RowWriter &w, int64_t start, int64_t reach) {
  // The longest id is -9223372036854775808, 20 characters with its sign, so a row takes at most 42
  // bytes.
  constexpr size_t kLongestRow = 2 * 20 + 2;  // two 64-bit ids, a comma and a line feed
  // Room for a whole row is made sure of first, so to_chars cannot run out of space, its error
  // code needs no test, and the comma and line feed fit. With 65,500 bytes used, 36 are left,
  // fewer than 42, and the buffer is flushed before the row.
  if (sizeof w.buffer - w.used < kLongestRow) flush_rows(w);
  char *p = w.buffer + w.used;
  char *end = w.buffer + sizeof w.buffer;
  p = std::to_chars(p, end, start).ptr;
  *p++ = ',';
  p = std::to_chars(p, end, reach).ptr;
  *p++ = '\n';
  w.used = static_cast<size_t>(p - w.buffer);
}

// A progress line that rewrites itself on a terminal, at most every 0.2 s.
struct Progress {
  bool enabled;
  std::chrono::steady_clock::time_point begin = std::chrono::steady_clock::now();
  // Initialised from begin, so it must stay declared after it. A run that ends within the first
  // second shows no progress.
  std::chrono::steady_clock::time_point next_shown = begin + std::chrono::seconds(1);
  bool shown = false;
};

// Cheap enough to call after every start: until next_shown is reached it returns after reading the
// clock. The call with last set ignores the timing, since it has to end the line with a line feed.
void show_progress(Progress &p, size_t done, size_t total, bool last) {
  if (!p.enabled) return;
  const auto now = std::chrono::steady_clock::now();
  if (!last && now < p.next_shown) return;
  if (last && !p.shown) return;
  p.next_shown = now + std::chrono::milliseconds(200);
  p.shown = true;
  std::fprintf(stderr, "\rbatch: %zu of %zu starts, %.1f s%s", done, total,
               std::chrono::duration<double>(now - p.begin).count(), last ? "\n" : "");
  std::fflush(stderr);
}

// Writes to standard error, which keeps standard output for the rows alone. A start with two
// failed walks adds one to with_errors, not two.
void print_summary(const std::vector<StartResult> &results) {
  int64_t rows = 0;
  int64_t with_errors = 0;
  for (const StartResult &r : results) {
    rows += r.reaches;
    std::fprintf(stderr, "start %lld: %lld %s", static_cast<long long>(r.start),
                 static_cast<long long>(r.reaches),
                 r.reaches == 1 ? "reach" : "reaches");
    if (r.navigation_errors != 0) {
      ++with_errors;
      // The first failed walk takes the long separator and later ones a comma, so errors in N01
      // and N02 read ", NAVIGATION ERROR from N01, N02". The walks are named in the order of
      // kWalks.
      const char *sep = ", NAVIGATION ERROR from ";
      for (const WalkKind &walk : kWalks) {
        if ((r.navigation_errors & walk.bit) == 0) continue;
        std::fprintf(stderr, "%s%.*s", sep, static_cast<int>(walk.code.size()), walk.code.data());
        sep = ", ";
      }
    }
    std::fputc('\n', stderr);
  }
  std::fprintf(stderr, "batch: %zu %s, %lld %s, %lld with NAVIGATION ERROR\n", results.size(),
               results.size() == 1 ? "start" : "starts", static_cast<long long>(rows),
               rows == 1 ? "row" : "rows", static_cast<long long>(with_errors));
}

struct BatchOptions {
  std::string table;
  WalkSet checks = 0;
  std::string out;
  bool has_checks = false;
  bool has_starts = false;
  int id_width = 0;  // 0 until --ids is given: 32 for a flow table, a source's own width
  SourceOptions source;
  // In command-line order with duplicates kept; results and output rows follow this order.
  std::vector<int64_t> starts;
  LayerOptions layers;
};

// A --starts file or a --reach value, read once the id width is known.
struct StartSource {
  bool is_file;
  std::string value;
};

// Reads the arguments; the starts files are read here too, so that a bad
// start stops the batch before the table is loaded. Returns -1 when the
// batch should run, else the exit status.
int read_arguments(int argc, char **argv, BatchOptions &options) {
  static const char *const kOptions[] = {"--table", "--checks", "--out", "--starts", "--reach",
                                         "--ids"};
  std::vector<StartSource> sources;
  bool has_ids = false;
  std::vector<NamedInput> inputs;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h")
      return print_to_stdout(kCommand,
                             (std::string(kBatchUsage) + "\nMap layers:\n" + kLayerOptionsUsage).c_str());
    // Zero means the argument is none of these options, 1 that it was taken, and another value is
    // the exit status of a refusal.
    if (const int took = take_table_option(kCommand, argc, argv, i, options.source, options.layers)) {
      if (took != 1) return took;
      continue;
    }
    std::string name, value;
    const int took = take_any_option(argc, argv, i, kOptions, name, value);
    if (took == -1) return usage_error(kCommand, name + " needs a value");
    if (name == "--table") {
      if (!options.table.empty()) return usage_error(kCommand, "--table given twice");
      // An empty path is refused because an empty options.table stands for not given, both in the
      // repeat test above and in the check for a required table.
      if (value.empty()) return usage_error(kCommand, "--table needs a path");
      options.table = value;
    } else if (name == "--checks") {
      if (options.has_checks) return usage_error(kCommand, "--checks given twice");
      std::string bad;
      if (!parse_check_codes(value, options.checks, bad))
        return usage_error(kCommand, "--checks: " + quoted(bad) +
                                         " is not a run of the codes N01, N02, N03, N04");
      options.has_checks = true;
    } else if (name == "--out") {
      if (!options.out.empty()) return usage_error(kCommand, "--out given twice");
      if (value.empty()) return usage_error(kCommand, "--out needs a path");
      options.out = value;
    } else if (name == "--starts" || name == "--reach") {
      // Only noted for now: --ids may still follow, as in "--reach 20000000000 --ids 64", and the
      // width decides whether the start is in range. One list for both options keeps their order
      // on the command line.
      sources.push_back({name == "--starts", value});
    } else if (name == "--ids") {
      if (has_ids) return usage_error(kCommand, "--ids given twice");
      if (value != "32" && value != "64")
        return usage_error(kCommand, "--ids is 32 or 64, found " + quoted(value));
      options.id_width = value == "64" ? 64 : 32;
      has_ids = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return usage_error(kCommand, "unknown option " + arg);
    } else {
      return usage_error(kCommand, "unexpected argument " + quoted(arg));
    }
  }
  if (options.table.empty()) return usage_error(kCommand, "--table is required");
  if (!options.has_checks) return usage_error(kCommand, "--checks is required");
  if (sources.empty()) return usage_error(kCommand, "give --starts PATH or --reach ID");
  if (finish_source_options(kCommand, options.source) != 0) return kUsageError;
  const bool from_source = reads_as_source(options.table, options.source);
  inputs.push_back({from_source ? "the source" : "the flow table", options.table});
  for (const StartSource &source : sources)
    if (source.is_file) inputs.push_back({"the starts file", source.value});
  // A negative status means there is nothing to report; zero or more ends the command with that
  // status.
  if (const int status = check_layer_options(kCommand, options.layers, options.out,
                                          from_source ? options.table : std::string(), inputs); status >= 0)
    return status;
  // Before a start is read or a file created: the output never replaces an input.
  if (output_names_an_input(kCommand, options.out, inputs)) return kTrouble;
  // A source's width is known once it is read: its starts are read at 64
  // bits here and held to its width after.
  const int start_width = options.id_width != 0 ? options.id_width : from_source ? 64 : 32;
  const std::string width = std::to_string(start_width);
  for (const StartSource &source : sources) {
    // read_starts appends, so a file's starts land between those of the options before and after
    // it. --reach 5 --starts F --reach 7, with 1 and 2 in F, gives 5, 1, 2, 7.
    if (source.is_file) {
      std::string error;
      const int read = read_starts(source.value, options.starts, error, start_width);
      if (read == kTrouble) return trouble(kCommand, error);
      if (read != 0) return usage_error(kCommand, error);
      continue;
    }
    int64_t start = 0;
    const StartLine kind = parse_start(source.value, start, start_width);
    if (kind == StartLine::kOutOfRange)
      return usage_error(kCommand, "--reach " + quoted(source.value) + " is outside the " + width +
                                       "-bit range of reach ids");
    // Blank text is an error here, although a starts file may have blank lines: --reach with an
    // empty value names no reach.
    if (kind != StartLine::kReach)
      return usage_error(kCommand, "--reach expects a reach id, found " + quoted(source.value));
    options.starts.push_back(start);
  }
  options.has_starts = true;
  return -1;
}

// Runs every start as a fresh call and hands `take(start, reaches)` what it output.
template <class Take>
void for_each_start(const Network &net, WalkSet walks, const std::vector<int64_t> &starts,
                    std::vector<StartResult> &results, bool show_progress_line, Take take) {
  // No message file and no results file: each output reach is collected.
  std::vector<int64_t> collected;
  WalkState state;
  Progress progress{show_progress_line};
  for (size_t k = 0; k < starts.size(); ++k) {
    const int64_t start = starts[k];
    // A fresh call: every list empty (their room stays), no error yet.
    WalkOutput output;
    // WalkOutput is new for each start, so navigation_errors holds the failures of this start
    // alone.
    output.collected = &collected;
    collected.clear();
    navigate(net, state, walks, start, output);
    // The list is lent for this call only: the next start clears it, so take must copy what it
    // keeps.
    take(start, collected);
    // collected.size() counts a reach once for each time it was output, so it equals the number of
    // rows of this start.
    results.push_back({start, static_cast<int64_t>(collected.size()), output.navigation_errors});
    if (k + 1 < starts.size()) show_progress(progress, k + 1, starts.size(), false);
  }
  show_progress(progress, starts.size(), starts.size(), true);
}

// The rows of a batch held for a map layer: the start and the reach of each.
struct BatchRows {
  // Two lists of equal length: row i is start[i], reach[i]. A start with reaches 4, 5, 4 adds
  // three entries to both.
  std::vector<int64_t> start, reach;
};

// The two callbacks keep a reference to rows, not a copy, so rows must outlive the returned object
// and must not change while it is in use. The reach is both the key of a row and its com_id value,
// so a reach output from two starts gives two rows with the same key.
ResultRows batch_layer_rows(const BatchRows &rows) {
  ResultRows layer;
  layer.fields = {{"start_id", LayerFieldType::kInteger}, {"com_id", LayerFieldType::kInteger}};
  layer.count = rows.reach.size();
  layer.key = [&rows](size_t i) { return rows.reach[i]; };
  layer.values = [&rows](size_t i, LayerValue *cells) {
    cells[0].integer = rows.start[i];
    cells[1].integer = rows.reach[i];
  };
  return layer;
}

int run_batch_command(const BatchOptions &options) {
  const WalkSet checks = options.checks;
  const bool as_layer = options.layers.format != RowFormat::kCsv;

  // A failed or refused batch leaves the old output as it was: the rows go
  // to a file beside it, put in its place once whole (a layer's, once joined).
  CommandOutput out;
  // The file is opened before the table is loaded, so a path that cannot be created stops the
  // command early. A map layer is written through write_result_layer instead, so nothing is opened
  // here for it.
  if (const int e = as_layer ? 0 : out.open(options.out))
    return trouble(kCommand, cannot("create", "output file", options.out, e));

  Network net;
  CommandTable table;
  int id_width = options.id_width;
  if (const int status = load_command_network(kCommand, options.table, options.source, id_width,
                                              net, table))
    return status;
  // Starts for a source were read at 64 bits, so at 32 bits each must survive the round trip
  // through int32_t. 3000000000 comes back as -1294967296 and is refused; 5329315 comes back
  // unchanged.
  if (id_width == 32)
    for (int64_t start : options.starts)
      if (start != static_cast<int32_t>(start))
        return usage_error(kCommand, "start " + std::to_string(start) + " is outside the 32-bit "
                                     "range of the reach ids of " + options.table);

  std::vector<StartResult> results;
  results.reserve(options.starts.size());
  if (as_layer) {
    // A layer gets its rows in one call, so they are held in memory until the last walk ends, at
    // 16 bytes a row, unlike CSV rows, which pass through a fixed buffer.
    BatchRows rows;
    for_each_start(net, checks, options.starts, results, stderr_is_terminal(),
                   [&rows](int64_t start, const std::vector<int64_t> &reaches) {
                     rows.start.insert(rows.start.end(), reaches.size(), start);
                     rows.reach.insert(rows.reach.end(), reaches.begin(), reaches.end());
                   });
    if (const int status = write_result_layer(kCommand, options.layers, batch_layer_rows(rows), options.out))
      return status;
    print_summary(results);
    return 0;
  }
  static const char kHeader[] = "start_id,com_id\n";
  out.write(kHeader, sizeof kHeader - 1);
  run_batch(net, checks, options.starts, out, results, stderr_is_terminal());
  // The summary waits until the output is complete, so a failed write ends with its status and
  // prints no counts.
  if (const int status = out.finish_for(kCommand, options.out)) return status;
  print_summary(results);
  return 0;
}

}  // namespace

// Writes rows only; the caller writes the header first. One result per start is appended to
// results, in start order. A write error does not stop the walks: it is returned at the end
// through out.error().
int run_batch(const Network &net, WalkSet walks, const std::vector<int64_t> &starts,
              CommandOutput &out, std::vector<StartResult> &results, bool show_progress_line) {
  RowWriter rows;
  rows.out = &out;
  for_each_start(net, walks, starts, results, show_progress_line,
                 [&rows](int64_t start, const std::vector<int64_t> &reaches) {
                   for (int64_t reach : reaches) put_row(rows, start, reach);
                 });
  flush_rows(rows);
  return out.error();
}

int batch_command(int argc, char **argv) {
  return run_command(kCommand, argc, argv, BatchOptions{}, read_arguments, run_batch_command);
}
