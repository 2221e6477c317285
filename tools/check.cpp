// marvot-navigate check: loads a flow table and reports every fault in it
// that leads the walks astray, with its reaches and its lines in the file.
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "platform/console.h"
#include "distance/distance.h"
#include "table_source.h"
#include "toolkit.h"

namespace {

// Reads a flow table into memory, looks for faults in its text and in the network built from it,
// and prints a report whose fault count decides the exit status. check_arguments_and_run sends a
// plain table through check_flow_table and a native source, first turned into the same text form,
// through check_flow_text; both end in check_table_bytes, which parses, scans, sorts and builds in
// that order and fills one CheckReport. A lengths table is checked against that same network,
// which is handed back only when it is wanted. Both inputs are read before the first line of the
// report is printed.
const char kCheckUsage[] =
    "usage: marvot-navigate check --table PATH [--basins] [--lengths PATH]\n"
    "                              [--ids 32|64]\n"
    "       marvot-navigate check --help\n"
    "\n"
    "Loads a flow table by the loading rules of dflow.txt and reports, with\n"
    "reach ids and line numbers of the file (the header is line 1):\n"
    "  self-loop          a link whose from_id equals its to_id, any flow code\n"
    "  duplicated link    a (from, to) pair on more than one line, whatever\n"
    "                     the level and code, once with all its lines\n"
    "  cycle              reaches that lead to each other over links of flow\n"
    "                     code 709 or 714 (reach 0 left out), each group once\n"
    "  skipped line       a data line with fewer than four fields\n"
    "  warning            what loads but may not be meant: a link of a flow\n"
    "                     code other than 709 and 714, which N02, N03 and N04\n"
    "                     never follow; a line 1 that reads as a link (line 1\n"
    "                     is always skipped as the header); a number outside\n"
    "                     the 32-bit signed range, -2147483648 to 2147483647,\n"
    "                     which loads wrapped (with --ids 64, an id outside\n"
    "                     the 64-bit one; the first 100 are listed)\n"
    "  information        a link that names reach 0: a from of 0 marks a\n"
    "                     network start, a to of 0 a terminal\n"
    "Warnings and information do not change the exit status.\n"
    "\n"
    "N01 also follows a link of another code where a reach has no other, so\n"
    "some loops that N01 reports as NAVIGATION ERROR are not listed as\n"
    "cycles here; such links are listed as warnings.\n"
    "\n"
    "Then a summary. Reach 0 is no reach: a headwater is a reach that no link\n"
    "from a real reach enters, an outlet a reach that no 709 or 714 link to a\n"
    "real reach leaves, and its basin every reach such links lead from to it.\n"
    "The summary gives links, reaches, divergences (reaches that 709 and 714\n"
    "links leave to two or more reaches), basins, then the largest basins\n"
    "(every basin with --basins), each with its outlet, reaches and\n"
    "divergences, and the longest main stem: the longest N01 walk from any\n"
    "headwater, in reaches output.\n"
    "\n"
    "  --basins        list every basin, not only the 5 largest\n"
    "  --lengths PATH  also check a lengths table (reach_id,length) against the\n"
    "                  network: a reach with no length, a negative length, a\n"
    "                  non-number, an id on two lines, an empty table or a line\n"
    "                  of another shape is a fault; ids that the network does\n"
    "                  not hold are counted\n"
    "  --ids 32|64     the id width: 32 (the default) reads ids as a request\n"
    "                  does, modulo 2^32; 64 reads them as signed 64-bit, so\n"
    "                  14-digit ids are checked and reported as written\n"
    "                  (the lengths table's too)\n"
    "\n"
    "A native source is read where a flow table is, through GDAL, with nothing\n"
    "written: --table names a .gpkg, .shp, .dbf, .nc, .geojson, .json, .fgb,\n"
    "  .sqlite, .gml or .parquet file, a File Geodatabase or an NHDPlusV2\n"
    "  distribution folder, a folder of .shp or .dbf files (or any path with\n"
    "  --layout or the fields below),\n"
    "  read as the dflow.txt that import writes of it, its line\n"
    "  numbers those of that file; its ids at 64 bits where they need them\n"
    "  --layout NAME   how: auto (found from the file and its fields),\n"
    "                  nhdplusv2, plusflow, nhdplushr, routelink, merit,\n"
    "                  hydrorivers, or fields with\n"
    "  --id F | --from F, --to F, --divergence F, --length F, --length-unit km|m,\n"
    "  --area F        the fields of a table of another layout, as import names them\n"
    "  --lengths source  the source's own lengths\n"
    "\n"
    "The table is read once, so a pipe or a FIFO is checked as a file is.\n"
    "\n"
    "Example:\n"
    "  marvot-navigate check --table examples/walker/dflow.txt\n"
    "\n"
    "Exit status:\n"
    "  0   no fault found\n"
    "  1   faults found\n"
    "  2   trouble: the table or the lengths table cannot be opened or read,\n"
    "      the table holds no record, the report cannot be written, out of\n"
    "      memory (standard error says which)\n"
    "  64  usage error\n";

constexpr char kCommand[] = "check";

// int64_t is long on some platforms and long long on others; the cast makes it match %lld on all
// of them.
inline long long as_ll(int64_t v) { return static_cast<long long>(v); }

void print_lines(std::FILE *out, const std::vector<int64_t> &lines) {
  for (size_t k = 0; k < lines.size(); ++k)
    std::fprintf(out, "%s%lld", k == 0 ? "" : ", ", static_cast<long long>(lines[k]));
}

// sep belongs to the caller and changes once something is printed, so the first count gets the
// opening text and later ones a comma. A zero count prints nothing and leaves sep alone.
void print_count(std::FILE *out, size_t count, const char *one, const char *many,
                 const char *&sep) {
  if (count == 0) return;
  std::fprintf(out, "%s%zu %s", sep, count, count == 1 ? one : many);
  sep = ", ";
}

// Checks the lengths table read from `path` as `text` against `net`, the
// network of the check's one load, and says what it found. Returns
// kCheckFaults for a table with an error.
int check_lengths(const Network &net, const std::string &path, const std::string &text,
                  std::FILE *out) {
  // Reach ids are looked up in net, so net must come from a check that was asked to hand its
  // network back; that is when its index is built.
  ReachLengths lengths;
  if (!read_reach_lengths(text.data(), text.size(), net, LengthRules{}, lengths)) {
    std::fprintf(out, "lengths: %s: %s\n", path.c_str(), lengths.error.c_str());
    return kCheckFaults;
  }
  std::fprintf(out, "lengths: %s: every reach has a length\n", path.c_str());
  if (lengths.unknown_ids > 0)
    std::fprintf(out, "lengths: %s: %lld %s no reach of the network (the first, %lld, on line %lld)\n",
                 path.c_str(), static_cast<long long>(lengths.unknown_ids),
                 lengths.unknown_ids == 1 ? "id is" : "ids are",
                 static_cast<long long>(lengths.first_unknown_id),
                 static_cast<long long>(lengths.first_unknown_line));
  return kCheckClean;
}

// The whole file at `path` in memory, read once: a pipe or a FIFO gives its
// bytes one time only, and both the load and the text scan need them.
struct TableBytes {
  // Only the first size bytes are filled; the array may be larger and its rest is uninitialized.
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
};

// Expects table to be empty. An empty file loads with size 0 and is not a failure here; the caller
// finds that it holds no record. On failure error holds the reason, and the status tells whether
// opening or reading failed.
LoadStatus read_table_bytes(const std::string &path, TableBytes &table, int &error) {
  RawFile file;
  if ((error = raw_open_read(path, file)) != 0) return LoadStatus::kNotOpened;
  // Declared after the open succeeded, so a failed open is not closed, and every later return, or
  // an exception from an allocation, closes the file.
  struct Closer {
    RawFile &file;
    ~Closer() { raw_close(file); }
  } closer{file};
  const int64_t known = raw_size(file);
  if (known < 0) {
    error = EISDIR;
    return LoadStatus::kNotOpened;
  }
  // A regular file is read in one piece; a pipe in growing ones.
  size_t capacity = known > 0 ? static_cast<size_t>(known) + 1 : size_t{1} << 20;
  // One byte more than the known size lets the read that finds the end fit without growing the
  // array: a file of 1000 bytes gets 1001, is read, and the next call has one byte of room and
  // returns 0. With exactly 1000 the array would first double.
  table.bytes = uninitialized_array<char>(capacity);
  for (;;) {
    // Growing before the read also keeps the requested count above zero; a read of zero bytes
    // could return 0 and be taken for the end of the file. A pipe starts with 1 MiB and goes to 2,
    // 4 and so on.
    if (table.size == capacity) {
      std::unique_ptr<char[]> larger = uninitialized_array<char>(capacity * 2);
      std::memcpy(larger.get(), table.bytes.get(), table.size);
      table.bytes = std::move(larger);
      capacity *= 2;
    }
    const int64_t got = raw_read_some(file, table.bytes.get() + table.size, capacity - table.size, error);
    if (got < 0) return LoadStatus::kReadFailed;
    if (got == 0) return LoadStatus::kLoaded;
    table.size += static_cast<size_t>(got);
  }
}

}  // namespace

// Warnings and information are left out, since a nonzero count is what gives the status
// kCheckFaults. A link on three lines counts once and so does a cycle, however many reaches it
// has.
int64_t fault_count(const CheckReport &report) {
  return static_cast<int64_t>(report.self_loops.size() + report.duplicated_links.size() +
                              report.cycles.size() + report.skipped_lines.size());
}

// Write errors are not looked at here; the caller tests the stream afterwards. Faults of a lengths
// table are not in these totals, as they are found later.
void print_check_report(const CheckReport &report, std::FILE *out, bool all_basins) {
  for (const LinkOnLine &s : report.self_loops)
    std::fprintf(out, "self-loop on line %lld: %lld to %lld (flow code %d)\n",
                 static_cast<long long>(s.line), as_ll(s.link.from_id), as_ll(s.link.to_id),
                 s.link.flow_code);
  for (const DuplicatedLink &d : report.duplicated_links) {
    std::fprintf(out, "duplicated link %lld to %lld on lines ", as_ll(d.from_id), as_ll(d.to_id));
    print_lines(out, d.lines);
    std::fputc('\n', out);
  }
  for (const Cycle &c : report.cycles) {
    std::fprintf(out, "cycle of %zu reaches:", c.reaches.size());
    for (size_t k = 0; k < c.reaches.size(); ++k)
      std::fprintf(out, "%s%lld", k == 0 ? " " : ", ", as_ll(c.reaches[k]));
    std::fputs(" (links on lines ", out);
    print_lines(out, c.lines);
    std::fputs(")\n", out);
  }
  for (int64_t line : report.skipped_lines)
    std::fprintf(out, "skipped line %lld: fewer than four fields\n", static_cast<long long>(line));
  for (const LinkOnLine &w : report.other_codes)
    std::fprintf(out,
                 "warning: line %lld: %lld to %lld has flow code %d, which N02, N03 and N04 "
                 "never follow\n",
                 static_cast<long long>(w.line), as_ll(w.link.from_id), as_ll(w.link.to_id),
                 w.link.flow_code);
  if (report.header_reads_as_link)
    std::fputs("warning: line 1 reads as a link, but line 1 is always skipped as the header\n", out);
  for (const OutOfRange &r : report.out_of_range)
    std::fprintf(out,
                 "warning: line %lld: field %d, %s, is outside the %d-bit signed range and loads "
                 "as %lld\n",
                 static_cast<long long>(r.line), r.field, r.text.c_str(), r.bits, as_ll(r.loaded));
  // The list may hold only some of the numbers, while the count covers all of them: with 100
  // listed and 250 counted, this line says 150 more.
  if (report.out_of_range_count > static_cast<int64_t>(report.out_of_range.size()))
    std::fprintf(out, "warning: %lld more numbers outside %s\n",
                 static_cast<long long>(report.out_of_range_count) -
                     static_cast<long long>(report.out_of_range.size()),
                 report.id_width == 32 ? "the 32-bit signed range" : "their field's signed range");
  for (const LinkOnLine &z : report.zero_links)
    std::fprintf(out, "information: line %lld: %lld to %lld, %s\n", static_cast<long long>(z.line),
                 as_ll(z.link.from_id), as_ll(z.link.to_id),
                 z.link.from_id == 0 ? "a from of 0 marks a network start"
                                     : "a to of 0 marks a terminal");

  const TableSummary &s = report.summary;
  std::fprintf(out, "links: %lld\n", static_cast<long long>(s.links));
  std::fprintf(out, "reaches: %lld\n", static_cast<long long>(s.reaches));
  std::fprintf(out, "divergences: %lld\n", static_cast<long long>(s.divergences));
  // Without --basins the first kBasinsShown entries are taken, so basin_list has to come sorted
  // from largest to smallest for the text "largest below" to be true.
  const size_t shown = all_basins ? s.basin_list.size() : std::min(s.basin_list.size(), kBasinsShown);
  std::fprintf(out, "basins: %lld", static_cast<long long>(s.basins));
  if (shown < s.basin_list.size()) std::fprintf(out, " (the %zu largest below; --basins lists all)", shown);
  std::fputc('\n', out);
  for (size_t k = 0; k < shown; ++k) {
    const Basin &b = s.basin_list[k];
    std::fprintf(out, "basin: outlet %lld, %lld %s, %lld %s\n", as_ll(b.outlet),
                 static_cast<long long>(b.reaches), b.reaches == 1 ? "reach" : "reaches",
                 static_cast<long long>(b.divergences),
                 b.divergences == 1 ? "divergence" : "divergences");
  }
  // A stem of 0 stands for a network without a headwater, such as one that is a single closed
  // loop; longest_headwater then has no meaning.
  if (s.longest_stem > 0)
    std::fprintf(out,
                 "longest main stem (the longest N01 walk from any headwater): from headwater "
                 "%lld, %lld reaches\n",
                 as_ll(s.longest_headwater), static_cast<long long>(s.longest_stem));
  else
    std::fputs("longest main stem (the longest N01 walk from any headwater): none, no headwater\n",
               out);

  const int64_t faults = fault_count(report);
  std::fprintf(out, "faults: %lld", static_cast<long long>(faults));
  // The bracket opens with the first count above zero. Two self-loops and one cycle give "faults:
  // 3 (2 self-loops, 1 cycle)".
  const char *sep = " (";
  print_count(out, report.self_loops.size(), "self-loop", "self-loops", sep);
  print_count(out, report.duplicated_links.size(), "duplicated link", "duplicated links", sep);
  print_count(out, report.cycles.size(), "cycle", "cycles", sep);
  print_count(out, report.skipped_lines.size(), "skipped line", "skipped lines", sep);
  // The closing bracket depends on the total, the opening one on the separate counts, so
  // fault_count and the four calls above must cover the same lists; a kind added to one alone
  // leaves the brackets unmatched or the sum wrong.
  std::fputs(faults > 0 ? ")\n" : "\n", out);
  const int64_t warnings = static_cast<int64_t>(report.other_codes.size()) +
                           (report.header_reads_as_link ? 1 : 0) + report.out_of_range_count;
  std::fprintf(out, "warnings: %lld\n", static_cast<long long>(warnings));
  if (!report.zero_links.empty())
    std::fprintf(out, "information: %zu %s naming reach 0\n", report.zero_links.size(),
                 report.zero_links.size() == 1 ? "link" : "links");
}

namespace {

// On a terminal, the stage the check is in, on one line that each stage
// rewrites; wiped before the report, so that only the report stays.
struct StageLine {
  bool enabled = stderr_is_terminal();
  std::chrono::steady_clock::time_point begin = std::chrono::steady_clock::now();
  size_t width = 0;
  void show(const char *stage) {
    if (!enabled) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    char line[96];
    const int n = std::snprintf(line, sizeof line, "check: %s, %.1f s", stage, seconds);
    // Pads to the widest line so far; a 31-character line after one of 43 gets 12 blanks, which
    // cover the rest of the old text.
    std::fprintf(stderr, "\r%-*s", static_cast<int>(width), line);
    width = std::max(width, static_cast<size_t>(n));
    std::fflush(stderr);
  }
  // Runs when the checking function returns, ahead of the report that its caller prints, and also
  // when an exception unwinds. The object must therefore not live on into the printing.
  ~StageLine() {
    if (enabled && width > 0) std::fprintf(stderr, "\r%*s\r", static_cast<int>(width), "");
  }
};

}  // namespace

namespace {

// Checks `size` bytes of the table text of `path`, as they stand in the file.
int check_table_bytes(StageLine &stage, const std::string &path, const char *bytes, size_t size,
                      CheckReport &report, std::string &error, int id_width, Network *network,
                      TableBytes *owned) {
  LoadOptions options;
  options.id_width = id_width;
  options.workers = worker_count();
  options.keep_line_numbers = true;
  FlowRecords records;
  LoadStats load;
  stage.show("reading the links");
  parse_flow_text(bytes, size, options, records, load);
  // Tested before the scan and the sort, so nothing further runs on an empty table; the caller
  // turns this into trouble instead of a report with no fault.
  if (records.count == 0) {
    error = "the flow table " + path + " holds no record";
    if (load.skipped > 0)
      error += " (" + std::to_string(load.skipped) + " lines skipped: fewer than four fields)";
    return kCheckNoTable;
  }
  // What loading passes over is read from the same bytes, which then go
  // before the network takes its room.
  report.id_width = id_width;
  // Works on the raw text, so it must come before the bytes are dropped on the next line.
  scan_table_text(bytes, size, report);
  // From here on bytes may point to freed memory and must not be used. A null owned means that the
  // caller keeps the text, as check_flow_text does.
  if (owned != nullptr) *owned = TableBytes();
  stage.show("ordering the links");
  FlowTable table;
  flow_table_of(records, table);
  sort_flow_table(table, true, true, false);
  Network net;
  NetworkParts parts;
  // The check builds the network without this part, so a caller that receives the network must not
  // count on it.
  parts.up = false;
  // The lengths are read for the reaches of this same load, found by id.
  parts.index = network != nullptr;
  build_network(records, options.id_width, options.workers, parts, net);
  stage.show("looking for faults and basins");
  check_loaded_table(table, net, load, report);
  // Moved out only after check_loaded_table has finished with it. It is handed over with faults or
  // without, but on kCheckNoTable the caller's network stays as it was.
  if (network != nullptr) *network = std::move(net);
  return fault_count(report) > 0 ? kCheckFaults : kCheckClean;
}

}  // namespace

// Returns kCheckNoTable with error set when the table cannot be read or holds no record, else
// kCheckFaults or kCheckClean with report filled. network may be null; if it is not, it receives
// the network with the index for looking up reaches by id.
int check_flow_table(const std::string &path, CheckReport &report, std::string &error,
                     int id_width, Network *network) {
  StageLine stage;
  stage.show("reading the table");
  // The table is read here, not through the load stage, which would end the
  // process on a missing or empty file.
  TableBytes text;
  int reason = 0;
  const LoadStatus status = read_table_bytes(path, text, reason);
  if (status != LoadStatus::kLoaded) {
    error = cannot(status == LoadStatus::kNotOpened ? "open" : "read", "flow table", path, reason);
    return kCheckNoTable;
  }
  // The address of text is passed so that the file's bytes can be freed before the network is
  // built, which keeps both from being in memory at once.
  return check_table_bytes(stage, path, text.bytes.get(), text.size, report, error, id_width,
                           network, &text);
}

int check_flow_text(const std::string &path, const std::string &text, CheckReport &report,
                    std::string &error, int id_width, Network *network) {
  StageLine stage;
  return check_table_bytes(stage, path, text.data(), text.size(), report, error, id_width,
                           network, nullptr);
}

namespace {

int check_arguments_and_run(int argc, char **argv) {
  std::string table;
  std::string lengths;
  bool all_basins = false;
  int id_width = 0;  // 0 until --ids is given
  SourceOptions source;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string value;
    if (arg == "--help" || arg == "-h") return print_to_stdout(kCommand, kCheckUsage);
    const int took_source = take_source_option(kCommand, argc, argv, i, source);
    if (took_source == kUsageError) return kUsageError;
    if (took_source == 1) continue;
    if (arg == "--basins") {
      all_basins = true;
      continue;
    }
    if (const int took_lengths = take_option(argc, argv, i, "--lengths", value); took_lengths != 0) {
      // An empty lengths string means that no such table was asked for, so an empty value is
      // refused rather than silently dropped.
      if (took_lengths == -1 || value.empty()) return usage_error(kCommand, "--lengths needs a path");
      if (!lengths.empty()) return usage_error(kCommand, "--lengths given twice");
      lengths = value;
      continue;
    }
    if (const int took_ids = take_option(argc, argv, i, "--ids", value); took_ids != 0) {
      if (took_ids == -1) return usage_error(kCommand, "--ids needs a value");
      if (id_width != 0) return usage_error(kCommand, "--ids given twice");
      if (value != "32" && value != "64")
        return usage_error(kCommand, "--ids is 32 or 64, found " + quoted(value));
      id_width = value == "64" ? 64 : 32;
      continue;
    }
    const int took = take_option(argc, argv, i, "--table", value);
    if (took == -1) return usage_error(kCommand, "--table needs a value");
    if (took == 1) {
      if (!table.empty()) return usage_error(kCommand, "--table given twice");
      if (value.empty()) return usage_error(kCommand, "--table needs a path");
      table = value;
    } else if (!arg.empty() && arg[0] == '-') {
      return usage_error(kCommand, "unknown option " + arg);
    } else {
      return usage_error(kCommand, "unexpected argument " + quoted(arg));
    }
  }
  if (table.empty()) return usage_error(kCommand, "--table is required");
  if (finish_source_options(kCommand, source) != 0) return kUsageError;
  CheckReport report;
  std::string error;
  Network net;
  int status = kCheckClean;
  CommandTable source_table;
  if (reads_as_source(table, source)) {
    // A source is checked as the dflow.txt that import writes of it: the
    // same links on the same lines, its ids at the width they need.
    FlowRecords records;
    // The source is read at 64 bits whatever --ids says, so no id is wrapped before the width is
    // chosen. With --ids absent, source_id_width picks it from the records.
    int exact = 64;
    if (const int trouble_status = read_command_table(kCommand, table, source, exact, records, source_table))
      return trouble_status;
    const int width = id_width != 0 ? id_width : source_id_width(records);
    const std::string text = flow_table_text(records);
    // The text now holds the same links, so the records are freed before check_flow_text parses it
    // into records of its own.
    records = FlowRecords();
    status = check_flow_text(table, text, report, error, width, lengths.empty() ? nullptr : &net);
  } else {
    status = check_flow_table(table, report, error, id_width == 0 ? 32 : id_width,
                              lengths.empty() ? nullptr : &net);
  }
  if (status == kCheckNoTable) return trouble(kCommand, error);
  // A lengths table that cannot be read is trouble, told before any report.
  std::string lengths_text;
  std::string lengths_label = lengths;
  // Lengths can come from the source itself, which was already read into source_table, or from a
  // file; either way the text ends up in lengths_text and the label names its origin.
  if (names_source_values(lengths, table, source)) {
    if (source_values_text(kCommand, source_table, "lengths", lengths_text) != 0) return kTrouble;
    lengths_label = "the lengths of " + table;
  } else if (!lengths.empty()) {
    int reason = 0;
    const LoadStatus read = read_text_file(lengths, lengths_text, reason);
    if (read != LoadStatus::kLoaded)
      return trouble(kCommand, cannot(read == LoadStatus::kNotOpened ? "open" : "read",
                                      "lengths table", lengths, reason));
  }
  // Never the status of "faults found": a report that did not get out is
  // trouble. A failed write leaves its reason in errno, which nothing
  // that succeeds clears.
  errno = 0;
  print_check_report(report, stdout, all_basins);
  int status_of_lengths = kCheckClean;
  if (!lengths.empty())
    status_of_lengths = check_lengths(net, lengths_label, lengths_text, stdout);
  // errno is taken here, before fflush can overwrite it.
  int reason = std::ferror(stdout) != 0 ? errno : 0;
  // A short report may sit in the buffer of stdout until now, so a full disk can show up only at
  // this flush.
  if (std::fflush(stdout) != 0 && reason == 0) reason = errno;
  if (reason != 0 || std::ferror(stdout) != 0)
    return trouble(kCommand, std::string("cannot write standard output: ") +
                                 system_error_text(reason != 0 ? reason : EIO));
  // Faults in either table give kCheckFaults. A clean lengths table does not hide faults in the
  // flow table, since status is then returned.
  return status_of_lengths == kCheckFaults ? kCheckFaults : status;
}

}  // namespace

int check_command(int argc, char **argv) {
  // A table too large for memory ends with a message and the trouble status instead of an uncaught
  // exception; unwinding also closes the file and wipes the stage line.
  try {
    return check_arguments_and_run(argc, argv);
  } catch (const std::bad_alloc &) {
    return trouble(kCommand, "out of memory");
  }
}
