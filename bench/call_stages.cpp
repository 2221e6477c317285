// marvot-bench-stages: the stages of one whole call, timed one by one in a
// fresh process, as a host's first call meets them: fresh memory (its page
// faults included), a cold process. The stage benchmarks repeat each stage
// in a warm process instead, so the two together tell what the first call
// pays.
//
// Stages: read (the file's blocks), parse (its lines into records), number
// (dense reach numbers), runs (the link runs the walks read), walk
// (navigate, writing results.txt and the message file; of it, format and
// write: what is left once the walk ends of the lines of the reaches that
// N03 outputs without a log line, formatted on the threads and handed to
// results.txt, the rest written beside the walk as it goes), close (both files
// written out and closed, the call's storage released). MARVOT_THREADS sets
// the threads, as for a call.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_tables.h"
#include "entry/entry.h"
#include "flow/flow.h"
#include "navigation/navigation.h"
#include "generated_network.h"
#include "output/output.h"
#include "process_stats.h"
#include "core/run_state.h"

namespace {

const char kUsage[] =
    "usage: marvot-bench-stages [--links N] [--data-dir DIR] [--checks CODES]\n"
    "  --links N      links of the generated table (3M)\n"
    "  --data-dir DIR where generated tables are kept (bench-data)\n"
    "  --checks CODES the walks, e.g. N03 (the default) or N01N04; N01 and\n"
    "                 N04 start from the farthest headwater, N02 and N03\n"
    "                 from the outlet of the largest basin\n";

struct Mark {
  std::chrono::steady_clock::time_point time;
  int64_t minor_faults;
};

Mark mark() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return {std::chrono::steady_clock::now(), usage.ru_minflt};
}

double ms_between(const Mark &from, const Mark &to) {
  return std::chrono::duration<double, std::milli>(to.time - from.time).count();
}

void report(const char *stage, double ms, int64_t faults) {
  std::printf("%-6s %9.1f ms %10lld page faults %9lld KiB resident\n", stage, ms,
              static_cast<long long>(faults), static_cast<long long>(status_kib("VmRSS")));
}

void report(const char *stage, const Mark &from, const Mark &to) {
  report(stage, ms_between(from, to), to.minor_faults - from.minor_faults);
}

}  // namespace

int main(int argc, char **argv) {
  ProcessBenchArgs args;
  args.options.links = 3000000;
  if (!parse_process_bench_args(argc, argv, "--checks", kUsage, args)) return 64;
  const std::string checks = args.own_value != nullptr ? args.own_value : "N03";
  BenchTable t;
  if (!open_bench_table("marvot-bench-stages", args, t)) return 1;

  RunState *state = new RunState;
  state->checks = parse_checks(checks);
  NetworkParts parts = parts_for_walks(walk_set(state->checks));
  if (!parts.down && !parts.up) {
    std::fputs(kUsage, stderr);
    return 64;
  }
  // Both kinds of walk from one start would start where neither belongs;
  // the upstream start serves then, as a host would pass one reach.
  const ReachId start = parts.up ? t.summary.outlet : t.summary.headwater;
  const std::string results_path = t.data_dir + t.name + "results.txt";
  state->message_file.reset(open_writer(t.data_dir + "bench-stages.out"));
  state->results_file.reset(open_writer(results_path));
  if (!state->message_file || !state->results_file) {
    std::fprintf(stderr, "marvot-bench-stages: cannot create the files in %s\n",
                 t.data_dir.c_str());
    return 1;
  }
  write_results_header(*state->results_file);

  const int workers = worker_count();
  std::printf("table %s (%lld links, %lld bytes), %s from %d, %d threads\n", t.flow_path.c_str(),
              static_cast<long long>(t.summary.links), static_cast<long long>(t.file_bytes),
              checks.c_str(), start, workers);
  const Mark begin = mark();
  // One crew for every stage of the load, as a call keeps.
  WorkerCrew crew(workers);
  FlowRecords records;
  LoadStats stats;
  LoadOptions options;
  options.workers = workers;
  options.crew = &crew;
  if (load_flow_records(t.flow_path, options, records, stats) != LoadStatus::kLoaded) {
    std::fprintf(stderr, "marvot-bench-stages: cannot read %s\n", t.flow_path.c_str());
    return 1;
  }
  const Mark loaded = mark();
  const double read_ms = stats.read_seconds * 1000;
  report("read", read_ms, 0);
  report("parse", ms_between(begin, loaded) - read_ms, loaded.minor_faults - begin.minor_faults);
  BuildTimes times;
  parts.times = &times;
  build_network(records, options.id_width, crew, parts, state->network);
  crew.disband();
  const Mark built = mark();
  report("number", times.number * 1000, 0);
  report("runs", times.runs * 1000, built.minor_faults - loaded.minor_faults);
  WalkOutput out;
  out.results = state->results_file.get();
  out.messages = state->message_file.get();
  out.workers = workers;  // as a call formats its results
  WriteTimes write_times;
  out.times = &write_times;
  navigate(state->network, state->walk, walk_set(state->checks), start, out);
  const Mark walked = mark();
  const double format_ms = write_times.format * 1000;
  const double write_ms = write_times.write * 1000;
  report("walk", ms_between(built, walked) - format_ms - write_ms, walked.minor_faults - built.minor_faults);
  report("format", format_ms, 0);
  report("write", write_ms, 0);
  delete state;
  const Mark closed = mark();
  report("close", walked, closed);
  report("call", begin, closed);
  std::printf("peak resident %lld KiB\n", static_cast<long long>(peak_rss_kib()));
  return 0;
}
