// Generated tables on disk. The summary is written last, so a directory
// without one holds a table that was cut off and is generated again.
#include "bench_tables.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Raised whenever the generator's output changes, so that old tables on disk
// are not taken for new ones.
constexpr int kGeneratorVersion = 3;

}  // namespace

// An option left at its default adds nothing to the name, so 3,000,000 links with seed 7 and no
// other part give "links-3000000-seed-7-v3/". A negative big_basin_reaches counts as not given; 0
// already adds "-big-0".
std::string table_name(const NetworkOptions &o) {
  std::string s = "links-" + std::to_string(o.links) + "-seed-" + std::to_string(o.seed);
  if (o.big_basin_reaches >= 0) s += "-big-" + std::to_string(o.big_basin_reaches);
  if (o.braid_fraction != NetworkOptions{}.braid_fraction) {
    s += "-braid-" + std::to_string(o.braid_fraction);
  }
  if (o.chain_share != NetworkOptions{}.chain_share) {
    s += "-chain-" + std::to_string(o.chain_share);
  }
  if (o.braided_everywhere) s += "-braided";
  if (o.negative_ids) s += "-negative";
  return s + "-v" + std::to_string(kGeneratorVersion) + "/";
}

bool ensure_table(const std::string &data_dir, const NetworkOptions &options,
                  BenchTable &table, std::string &error) {
  namespace fs = std::filesystem;
  table.data_dir = data_dir;
  // Paths below are joined by plain concatenation, so "bench-data" has to become "bench-data/"
  // first.
  if (table.data_dir.empty() || table.data_dir.back() != '/') table.data_dir += '/';
  table.name = table_name(options);
  const std::string dir = table.data_dir + table.name;
  table.flow_path = dir + "dflow.txt";
  const std::string summary_path = dir + "summary.txt";
  std::error_code ec;
  // A readable summary alone decides that the table is complete; the flow file is then reused
  // without looking inside it.
  if (!read_summary(summary_path, table.summary)) {
    fs::create_directories(dir, ec);
    if (ec) {
      error = "cannot create " + dir + ": " + ec.message();
      return false;
    }
    // An unreadable summary left from before must go before the flow file is rewritten, or an
    // interrupted run could leave it beside half a table. A failed removal is not reported: ec is
    // set anew by file_size below.
    fs::remove(summary_path, ec);
    std::fprintf(stderr, "generating %s\n", table.flow_path.c_str());
    GeneratedNetwork network;
    if (!generate_network(options, network, error)) return false;
    if (!write_flow_file(table.flow_path, network.links)) {
      error = "cannot write " + table.flow_path;
      return false;
    }
    std::FILE *f = std::fopen(summary_path.c_str(), "w");
    if (f == nullptr) {
      error = "cannot write " + summary_path;
      return false;
    }
    write_summary(f, network.summary);
    std::fclose(f);
    table.summary = network.summary;
  }
  // Also reached when the table was reused, so a summary whose dflow.txt has gone ends here as an
  // error.
  table.file_bytes = static_cast<int64_t>(fs::file_size(table.flow_path, ec));
  if (ec) {
    error = "cannot read " + table.flow_path + ": " + ec.message();
    return false;
  }
  return true;
}

bool ensure_table_apart(const std::string &data_dir, const NetworkOptions &options,
                        BenchTable &table, std::string &error) {
  // Output still buffered at the fork would be copied into the child and printed twice.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) {
    error = "cannot fork";
    return false;
  }
  if (child == 0) {
    // The child fills its own copies of table and error, which the parent never sees. It therefore
    // prints the reason itself and passes back only an exit status.
    bool ok = ensure_table(data_dir, options, table, error);
    if (!ok) std::fprintf(stderr, "%s\n", error.c_str());
    std::fflush(nullptr);
    // _exit skips the exit handlers and static destructors inherited from the parent. It does not
    // flush stdio either, hence the flush just before.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  // A child killed by a signal, for instance when memory runs out, fails WIFEXITED and counts as a
  // failure too.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    error = "generating the table failed";
    return false;
  }
  // The summary now exists, so this second call only reads it and fills the parent's table.
  return ensure_table(data_dir, options, table, error);
}

bool parse_link_count(const char *text, int64_t &value) {
  char *end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text) return false;
  if (*end == 'k' || *end == 'K') {
    v *= 1e3;
    ++end;
  } else if (*end == 'M' || *end == 'm') {
    v *= 1e6;
    ++end;
  }
  // Written as a negated range so that "nan", which strtod accepts, is refused as well. "1.5M"
  // gives 1500000; adding 0.5 before the cast rounds to the nearest whole link. On failure value
  // keeps what it held.
  if (*end != '\0' || !(v >= 1 && v <= 1e9)) return false;
  value = static_cast<int64_t>(v + 0.5);
  return true;
}

bool parse_process_bench_args(int argc, char **argv, const char *own_option,
                              const char *usage, ProcessBenchArgs &args) {
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
    // A count that does not parse matches no later branch and so ends in the usage text.
    if (value != nullptr && std::strcmp(a, "--links") == 0 &&
        parse_link_count(value, args.options.links)) {
      ++i;
    } else if (value != nullptr && std::strcmp(a, "--data-dir") == 0) {
      args.data_dir = value;
      ++i;
    } else if (value != nullptr && std::strcmp(a, own_option) == 0) {
      args.own_value = value;
      ++i;
    } else {
      std::fputs(usage, stderr);
      return false;
    }
  }
  return true;
}

bool open_bench_table(const char *program, const ProcessBenchArgs &args, BenchTable &table) {
  std::string error;
  if (ensure_table_apart(args.data_dir, args.options, table, error)) return true;
  std::fprintf(stderr, "%s: %s\n", program, error.c_str());
  return false;
}
