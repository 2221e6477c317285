// marvot-gen-network: writes a generated flow table for the benchmarks and
// tells where its largest basin starts and ends.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_tables.h"
#include "generated_network.h"

namespace {

// Turns command-line options into a NetworkOptions, has generate_network build the table in
// memory, then writes the table and its summary. Parsing stops at the first bad argument, before
// anything is generated or written. The table goes out before the summary, so a failure on the
// --info path leaves a complete table behind. Exit codes separate the causes: 64 for options that
// are malformed or cannot be met, 1 for a file that cannot be written, 0 for success or --help.
constexpr int kUsageError = 64;

// The defaults quoted here repeat the initializers of NetworkOptions by hand, so a change to one
// needs the same change in the other.
const char kUsage[] =
    "usage: marvot-gen-network --out PATH [options]\n"
    "Writes a flow table in the dflow.txt format: many dendritic basins of\n"
    "heavy-tailed size, random distinct ids in shuffled line order, braids\n"
    "(side channels that leave a main-path reach and rejoin a few reaches\n"
    "down), a few coastal 714 links and a few dead-end links of codes 710\n"
    "and 712. The same options give the same file.\n"
    "\n"
    "  --links N            links in the table (suffix k or M allowed; 1M)\n"
    "  --seed S             seed of the random choices (1)\n"
    "  --out PATH           the table to write\n"
    "  --big-basin R        reaches in the largest basin (links / 3)\n"
    "  --braid-fraction F   share of reaches that braid (0.015)\n"
    "  --chain-share F      share of growth steps that add a reach between\n"
    "                       junctions, not a junction (0.4); higher values\n"
    "                       give longer main stems\n"
    "  --braided-everywhere every reach braids (a stress table for the\n"
    "                       N03 walk's budget)\n"
    "  --negative-ids       draw ids from the whole 32-bit range\n"
    "  --info PATH          also write the summary there\n"
    "\n"
    "The summary (key=value lines, on standard error and in --info) names\n"
    "the largest basin's outlet (the start of N02 and N03) and its\n"
    "headwater farthest from the outlet (the start of N01 and N04).\n";

// Returns the exit code so that callers can report and leave main in one statement. A null `arg`
// drops the colon too: "bad --links" with "12x" prints "bad --links: 12x (see --help)".
int usage_error(const char *what, const char *arg) {
  std::fprintf(stderr, "marvot-gen-network: %s%s%s (see --help)\n", what,
               arg != nullptr ? ": " : "", arg != nullptr ? arg : "");
  return kUsageError;
}

}  // namespace

int main(int argc, char **argv) {
  NetworkOptions options;
  std::string out_path, info_path;
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    // Null when `a` is the last argument; the branches below rely on that to tell a missing value
    // from an unknown option.
    const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
    // On a match this also steps `i` past the value, so the loop does not read it as an option.
    // `value` was fetched before the step and still points at the right argument.
    auto takes_value = [&](const char *name) {
      if (std::strcmp(a, name) != 0) return false;
      if (value == nullptr) return false;
      ++i;
      return true;
    };
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (std::strcmp(a, "--braided-everywhere") == 0) {
      options.braided_everywhere = true;
    } else if (std::strcmp(a, "--negative-ids") == 0) {
      options.negative_ids = true;
    } else if (takes_value("--links")) {
      if (!parse_link_count(value, options.links)) return usage_error("bad --links", value);
    } else if (takes_value("--big-basin")) {
      if (!parse_link_count(value, options.big_basin_reaches)) {
        return usage_error("bad --big-basin", value);
      }
    } else if (takes_value("--seed")) {
      char *end = nullptr;
      // `end` must reach the terminator, so "12x" is refused; the separate test for an empty value
      // is needed because there `end` is at the terminator too.
      options.seed = std::strtoull(value, &end, 10);
      if (*value == '\0' || *end != '\0') return usage_error("bad --seed", value);
    } else if (takes_value("--braid-fraction")) {
      char *end = nullptr;
      options.braid_fraction = std::strtod(value, &end);
      // `end == value` means no number was read, which also catches an empty value. The range is
      // not checked here.
      if (end == value || *end != '\0') {
        return usage_error("bad --braid-fraction", value);
      }
    } else if (takes_value("--chain-share")) {
      char *end = nullptr;
      options.chain_share = std::strtod(value, &end);
      if (end == value || *end != '\0') return usage_error("bad --chain-share", value);
    } else if (takes_value("--out")) {
      out_path = value;
    } else if (takes_value("--info")) {
      // Reached by a known option in last place, since takes_value declines it without a value;
      // naming it here avoids calling it unknown.
      info_path = value;
    } else if (value == nullptr && a[0] == '-' &&
               (std::strcmp(a, "--links") == 0 || std::strcmp(a, "--out") == 0 ||
                std::strcmp(a, "--seed") == 0 || std::strcmp(a, "--info") == 0 ||
                std::strcmp(a, "--big-basin") == 0 ||
                std::strcmp(a, "--braid-fraction") == 0 ||
                std::strcmp(a, "--chain-share") == 0)) {
      return usage_error("option needs a value", a);
    } else {
      return usage_error("unknown argument", a);
    }
  }
  if (out_path.empty()) return usage_error("--out is required", nullptr);

  auto t0 = std::chrono::steady_clock::now();
  GeneratedNetwork network;
  std::string error;
  // Failure here means the options cannot be met together, so it exits as a usage error.
  if (!generate_network(options, network, error)) {
    return usage_error(error.c_str(), nullptr);
  }
  auto t1 = std::chrono::steady_clock::now();
  if (!write_flow_file(out_path, network.links)) {
    std::fprintf(stderr, "marvot-gen-network: cannot write %s\n", out_path.c_str());
    return 1;
  }
  auto t2 = std::chrono::steady_clock::now();
  write_summary(stderr, network.summary);
  std::fprintf(stderr, "generated in %.2f s, written in %.2f s\n",
               std::chrono::duration<double>(t1 - t0).count(),
               std::chrono::duration<double>(t2 - t1).count());
  if (!info_path.empty()) {
    std::FILE *f = std::fopen(info_path.c_str(), "w");
    if (f == nullptr) {
      std::fprintf(stderr, "marvot-gen-network: cannot write %s\n", info_path.c_str());
      return 1;
    }
    // The timing line stays out of this file, which holds just the form read_summary takes back.
    write_summary(f, network.summary);
    std::fclose(f);
  }
  return 0;
}
