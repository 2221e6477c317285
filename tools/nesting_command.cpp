// marvot-navigate nesting: how deep each site (a gauge) lies among the
// sites of one flow table, and the next site down its main path.
#include <algorithm>
#include <map>
#include <new>

#include "attributes/attributes.h"
#include "attributes/nesting.h"
#include "table_source.h"
#include "toolkit.h"

namespace {

// Turns a list of site ids into a table of nesting levels. nesting_command gives run_command two
// steps: read_arguments fills a NestingOptions and checks it, and run does the work. run loads the
// network, has read_sites parse the ids, sorts them, changes each id into a reach of the network,
// and passes those to site_nesting, whose results it writes as text. Ids that match no reach are
// counted and warned of, while a malformed or repeated id ends the command.
constexpr char kCommand[] = "nesting";

const char kNestingUsage[] =
    "usage: marvot-navigate nesting --table PATH --sites PATH [--out PATH]\n"
    "\n"
    "Writes one row per site, by ascending id:\n"
    "  site_id,level,downstream_site_id\n"
    "level is 1 for a site with no site upstream, else one more than the\n"
    "greatest level among the sites directly upstream (the first sites met\n"
    "going up every path); downstream_site_id is the first site met going\n"
    "down the main path, empty for none. The links are those of attributes:\n"
    "709 and 714 between real reaches; the sites of one loop share a level.\n"
    "\n"
    "  --table PATH  the flow table, by the loading rules of dflow.txt; ids are\n"
    "                read as signed 64-bit; or a native source, read as\n"
    "                attributes reads it (--layout NAME, --id F, --from F,\n"
    "                --to F, --divergence F as there)\n"
    "  --sites PATH  one reach id per line, after an optional header site_id;\n"
    "                blank lines passed over; ids that are no reach of the\n"
    "                network are warned of and have no row\n"
    "  --out PATH    where the rows go (standard output by default)\n"
    "\n"
    "Exit status:\n"
    "  0   done\n"
    "  2   trouble: a file cannot be opened, read or written, the flow table\n"
    "      holds no record, a line of the sites file is no id, a site stands\n"
    "      twice, no site, --out names an input, out of memory\n"
    "  64  usage error\n";

// An empty path means the option was not given; for out that stands, and selects standard output.
struct NestingOptions {
  std::string table, sites, out;
  SourceOptions source;
};

int read_arguments(int argc, char **argv, NestingOptions &o) {
  static const char *const kOptions[] = {"--table", "--sites", "--out"};
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return print_to_stdout(kCommand, kNestingUsage);
    // 0 means the argument is no source option and is tried below; 1 means it was taken; any other
    // value ends the reading as the result.
    if (const int took = take_source_option(kCommand, argc, argv, i, o.source)) {
      if (took != 1) return took;
      continue;
    }
    std::string name, value;
    if (!take_command_option(kCommand, argc, argv, i, kOptions, name, value)) return kUsageError;
    // Whatever is neither --table nor --sites lands in out, so a name added to kOptions needs its
    // own case here.
    std::string &path = name == "--table" ? o.table : name == "--sites" ? o.sites : o.out;
    // Emptiness is the only record that an option was seen. An empty value is therefore refused
    // below: it would hide a repetition, and --out '' would pass for standard output.
    if (!path.empty()) return usage_error(kCommand, name + " given twice");
    if (value.empty()) return usage_error(kCommand, name + " needs a path");
    path = value;
  }
  if (o.table.empty()) return usage_error(kCommand, "--table is required");
  if (o.sites.empty()) return usage_error(kCommand, "--sites is required");
  if (finish_source_options(kCommand, o.source) != 0) return kUsageError;
  // Checked before run opens the output, which could otherwise overwrite a file still to be read.
  if (output_names_an_input(kCommand, o.out, {{"the flow table", o.table}, {"the sites file", o.sites}}))
    return kTrouble;
  return -1;
}

// A site as the file gives it.
struct SiteLine {
  int64_t id;
  // Counted from 1, blank lines and header included; kept with the id because run sorts the sites
  // out of file order.
  int64_t line;
};

// Reads the sites file into `sites`; false, having said why.
bool read_sites(const std::string &path, std::vector<SiteLine> &sites) {
  std::string text;
  int reason = 0;
  const LoadStatus read = read_text_file(path, text, reason);
  if (read != LoadStatus::kLoaded) {
    trouble(kCommand, cannot(read == LoadStatus::kNotOpened ? "open" : "read", "sites file", path, reason));
    return false;
  }
  std::string_view rest(text);
  // A UTF-8 byte order mark would otherwise stick to the first line and spoil the header or id
  // there.
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  int64_t line = 0;
  bool first = true;
  std::map<int64_t, int64_t> line_of;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view raw = rest.substr(0, end);
    // A last line without a newline takes all that is left: for "12\n34" the first turn removes 3
    // characters, the second 2, and the loop ends.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    ++line;
    int64_t id = 0;
    const StartLine kind = parse_start(raw, id, 64);
    if (kind == StartLine::kBlank) continue;
    // The header, where there is one, is the first line that is not blank.
    std::string_view trimmed = raw;
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t' || trimmed.back() == '\r'))
      trimmed.remove_suffix(1);
    const bool header = first && trimmed == "site_id";
    // Cleared by any line that is not blank, so a site_id further down is an error and not a
    // second header.
    first = false;
    if (header) continue;
    if (kind != StartLine::kReach) {
      trouble(kCommand, path + " line " + std::to_string(line) + ": expected a site id, found " + quoted(raw));
      return false;
    }
    // emplace leaves an existing entry alone, so on a repeated id at->second is still the line
    // where it first stood.
    const auto [at, fresh] = line_of.emplace(id, line);
    if (!fresh) {
      trouble(kCommand, path + " lines " + std::to_string(at->second) + " and " + std::to_string(line) +
                            ": site " + std::to_string(id) + " stands twice");
      return false;
    }
    sites.push_back({id, line});
  }
  if (sites.empty()) {
    trouble(kCommand, "the sites file " + path + " holds no site");
    return false;
  }
  return true;
}

int run(const NestingOptions &o) {
  // A native source is read as the other commands read it, never taken
  // for the text of a flow table.
  Network net;
  CommandTable table;
  int id_width = 64;
  if (const int status = load_command_network(kCommand, o.table, o.source, id_width, net, table))
    return status;
  std::vector<SiteLine> lines;
  if (!read_sites(o.sites, lines)) return kTrouble;
  // Sets the ascending id order that the rows are to have; run does no sorting after this.
  std::sort(lines.begin(), lines.end(), [](const SiteLine &a, const SiteLine &b) { return a.id < b.id; });
  std::vector<Reach> sites;
  int64_t unknown = 0;
  const SiteLine *first_unknown = nullptr;
  for (const SiteLine &s : lines) {
    // Id 0 stands for no reach, so it is not looked up and counts as unknown.
    const Reach r = s.id == 0 ? kNoReach : find_reach(net, s.id);
    // A reach that only links of other codes name is none of the river network's.
    if (r == kNoReach || !named_by_followed(net, r)) {
      if (unknown++ == 0 || s.line < first_unknown->line) first_unknown = &s;
      continue;
    }
    sites.push_back(r);
  }
  if (unknown > 0)
    std::fprintf(stderr,
                 "marvot-navigate %s: %s: %lld %s no reach of the network (the first, %lld, on line %lld)\n",
                 kCommand, o.sites.c_str(), static_cast<long long>(unknown),
                 unknown == 1 ? "site is" : "sites are", static_cast<long long>(first_unknown->id),
                 static_cast<long long>(first_unknown->line));
  std::vector<SiteNesting> nesting;
  site_nesting(net, sites, 0, nesting);

  CommandOutput out;
  // Opened only after the inputs are read and the levels found, so a failure before this leaves an
  // existing output file untouched.
  if (const int e = out.open(o.out)) return trouble(kCommand, cannot("create", "output file", o.out, e));
  std::string text = "site_id,level,downstream_site_id\n";
  for (const SiteNesting &n : nesting) {
    text += std::to_string(net.ids[n.site]) + ',' + std::to_string(n.level) + ',';
    // With no site downstream the field stays empty but its comma remains, as in "12,1,".
    if (n.downstream != kNoReach) text += std::to_string(net.ids[n.downstream]);
    text += '\n';
  }
  out.write(text.data(), text.size());
  if (const int status = out.finish_for(kCommand, o.out)) return status;
  return 0;
}

}  // namespace

int nesting_command(int argc, char **argv) {
  return run_command(kCommand, argc, argv, NestingOptions{}, read_arguments, run);
}
