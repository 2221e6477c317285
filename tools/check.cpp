// marvot-navigate check: loads a flow table and reports every fault in it
// that leads the walks astray, with its reaches and its lines in the file.
#include <cerrno>
#include <new>

#include "toolkit.h"

namespace {

const char kCheckUsage[] =
    "usage: marvot-navigate check --table PATH\n"
    "       marvot-navigate check --help\n"
    "\n"
    "Loads a flow table by the loading rules of dflow.txt and reports, with\n"
    "reach ids and line numbers of the file (the header is line 1):\n"
    "  self-loop          a link whose from_id equals its to_id, any flow code\n"
    "  duplicated link    a (from, to) pair on more than one line, whatever\n"
    "                     the level and code, once with all its lines\n"
    "  cycle              reaches that lead to each other over links of flow\n"
    "                     code 709 or 714 (reach 0 left out), each group once\n"
    "  reach 0            a link that names reach 0, which is no reach\n"
    "  skipped line       a data line with fewer than four fields\n"
    "  warning            a link of a flow code other than 709 and 714, which\n"
    "                     N02, N03 and N04 never follow; warnings do not\n"
    "                     change the exit status\n"
    "\n"
    "N01 also follows a link of another code where a reach has no other, so\n"
    "some loops that N01 reports as NAVIGATION ERROR are not listed as\n"
    "cycles here; such links are listed as warnings.\n"
    "\n"
    "Then a summary: links, reaches, basins (an outlet is a reach that no\n"
    "link of code 709 or 714 leaves; its basin is every reach that such links\n"
    "lead from to it), the largest basin's outlet and its size in reaches,\n"
    "and the longest main stem: the longest N01 walk from a headwater (a\n"
    "reach that no link enters), in reaches output.\n"
    "\n"
    "Example:\n"
    "  marvot-navigate check --table examples/walker/dflow.txt\n"
    "\n"
    "Exit status:\n"
    "  0   no fault found\n"
    "  1   faults found\n"
    "  2   the table cannot be opened, read in full or holds no record, or\n"
    "      the report cannot be written\n"
    "  5   out of memory\n"
    "  64  usage error\n";

constexpr char kCommand[] = "check";

void print_lines(std::FILE *out, const std::vector<int64_t> &lines) {
  for (size_t k = 0; k < lines.size(); ++k)
    std::fprintf(out, "%s%lld", k == 0 ? "" : ", ", static_cast<long long>(lines[k]));
}

void print_count(std::FILE *out, size_t count, const char *one, const char *many,
                 const char *&sep) {
  if (count == 0) return;
  std::fprintf(out, "%s%zu %s", sep, count, count == 1 ? one : many);
  sep = ", ";
}

}  // namespace

int64_t fault_count(const CheckReport &report) {
  return static_cast<int64_t>(report.self_loops.size() + report.duplicated_links.size() +
                              report.cycles.size() + report.zero_links.size() +
                              report.skipped_lines.size());
}

void print_check_report(const CheckReport &report, std::FILE *out) {
  for (const LinkOnLine &s : report.self_loops)
    std::fprintf(out, "self-loop on line %lld: %d to %d (flow code %d)\n",
                 static_cast<long long>(s.line), s.link.from_id, s.link.to_id, s.link.flow_code);
  for (const DuplicatedLink &d : report.duplicated_links) {
    std::fprintf(out, "duplicated link %d to %d on lines ", d.from_id, d.to_id);
    print_lines(out, d.lines);
    std::fputc('\n', out);
  }
  for (const Cycle &c : report.cycles) {
    std::fprintf(out, "cycle of %zu reaches:", c.reaches.size());
    for (size_t k = 0; k < c.reaches.size(); ++k)
      std::fprintf(out, "%s%d", k == 0 ? " " : ", ", c.reaches[k]);
    std::fputs(" (links on lines ", out);
    print_lines(out, c.lines);
    std::fputs(")\n", out);
  }
  for (const LinkOnLine &z : report.zero_links)
    std::fprintf(out, "link naming reach 0 on line %lld: %d to %d\n",
                 static_cast<long long>(z.line), z.link.from_id, z.link.to_id);
  for (int64_t line : report.skipped_lines)
    std::fprintf(out, "skipped line %lld: fewer than four fields\n", static_cast<long long>(line));
  for (const LinkOnLine &w : report.other_codes)
    std::fprintf(out,
                 "warning: line %lld: %d to %d has flow code %d, which N02, N03 and N04 never "
                 "follow\n",
                 static_cast<long long>(w.line), w.link.from_id, w.link.to_id, w.link.flow_code);

  const TableSummary &s = report.summary;
  std::fprintf(out, "links: %lld\n", static_cast<long long>(s.links));
  std::fprintf(out, "reaches: %lld\n", static_cast<long long>(s.reaches));
  std::fprintf(out, "basins: %lld\n", static_cast<long long>(s.basins));
  if (s.basins > 0)
    std::fprintf(out, "largest basin: outlet %d, %lld reaches\n", s.largest_outlet,
                 static_cast<long long>(s.largest_basin));
  else
    std::fputs("largest basin: none\n", out);
  if (s.longest_stem > 0)
    std::fprintf(out, "longest main stem: from headwater %d, %lld reaches\n",
                 s.longest_headwater, static_cast<long long>(s.longest_stem));
  else
    std::fputs("longest main stem: none (no headwater)\n", out);

  const int64_t faults = fault_count(report);
  std::fprintf(out, "faults: %lld", static_cast<long long>(faults));
  const char *sep = " (";
  print_count(out, report.self_loops.size(), "self-loop", "self-loops", sep);
  print_count(out, report.duplicated_links.size(), "duplicated link", "duplicated links", sep);
  print_count(out, report.cycles.size(), "cycle", "cycles", sep);
  print_count(out, report.zero_links.size(), "link naming reach 0", "links naming reach 0", sep);
  print_count(out, report.skipped_lines.size(), "skipped line", "skipped lines", sep);
  std::fputs(faults > 0 ? ")\n" : "\n", out);
  std::fprintf(out, "warnings: %zu\n", report.other_codes.size());
}

int check_flow_table(const std::string &path, CheckReport &report, std::string &error) {
  // The table is read here, not through the load stage, which would end the
  // process on a missing or empty file.
  ReaderPtr reader(open_reader(path));
  if (!reader) {
    error = "cannot open the flow table " + path;
    return kCheckNoTable;
  }
  RunState state;
  FlowLoad load;
  load.keep_line_numbers = true;
  read_flow_records(*reader, state.flow, load);
  if (reader->failed) {
    error = "cannot read the flow table " + path + ": " + system_error_text(reader->error);
    return kCheckNoTable;
  }
  reader.reset();
  if (state.flow.last_index < 0) {
    error = "the flow table " + path + " holds no record";
    if (load.skipped > 0)
      error += " (" + std::to_string(load.skipped) + " lines skipped: fewer than four fields)";
    return kCheckNoTable;
  }
  sort_flow_table(state.flow, true, true, true);
  check_loaded_table(state, load, report);
  return fault_count(report) > 0 ? kCheckFaults : kCheckClean;
}

int check_command(int argc, char **argv) {
  std::string table;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string value;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kCheckUsage, stdout);
      return 0;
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
  try {
    CheckReport report;
    std::string error;
    const int status = check_flow_table(table, report, error);
    if (status == kCheckNoTable) {
      std::fprintf(stderr, "marvot-navigate check: %s\n", error.c_str());
      return status;
    }
    // Never the status of "faults found": a report that did not get out is
    // trouble. A failed write leaves its reason in errno, which nothing
    // that succeeds clears.
    errno = 0;
    print_check_report(report, stdout);
    int reason = std::ferror(stdout) != 0 ? errno : 0;
    if (std::fflush(stdout) != 0 && reason == 0) reason = errno;
    if (reason != 0 || std::ferror(stdout) != 0) {
      std::fprintf(stderr, "marvot-navigate check: cannot write standard output: %s\n",
                   system_error_text(reason != 0 ? reason : EIO));
      return kCheckNoTable;
    }
    return status;
  } catch (const std::bad_alloc &) {
    std::fputs("marvot-navigate check: out of memory\n", stderr);
    return 5;
  }
}
