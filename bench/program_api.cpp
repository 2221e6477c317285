// marvot-bench-api: the program interface against a call's stages on one
// generated table. Opening against a call's load stages (read, parse,
// number, runs), one N03 from the outlet of the largest basin through
// marvot_navigate against a call's walk stage (writing results.txt and the
// message file), and random N03 starts from 1 and 8 threads at once. It
// also writes the random starts to a file for the batch command and the
// Python package (scripts/bench.sh times those). Medians of 3. No goal is
// asserted: the figures are reported.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_tables.h"
#include "marvot.h"
#include "navigation/navigation.h"
#include "generated_network.h"
#include "output/output.h"

namespace {

const char kUsage[] =
    "usage: marvot-bench-api [--links N] [--data-dir DIR] [--starts N]\n"
    "  --links N      links of the generated table (3M)\n"
    "  --data-dir DIR where generated tables are kept (bench-data)\n"
    "  --starts N     random N03 starts for the thread comparison (10000);\n"
    "                 written one a line to DIR/api-starts.txt\n";

double seconds_since(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

template <class F>
double median_of_3(F &&run) {
  double t[3];
  for (double &s : t) {
    const auto begin = std::chrono::steady_clock::now();
    run();
    s = seconds_since(begin);
  }
  std::sort(t, t + 3);
  return t[1];
}

// Starts per second of `threads` threads navigating `starts` between them.
double starts_per_second(const marvot_network *net, const std::vector<int64_t> &starts,
                         int threads) {
  const double s = median_of_3([&] {
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&, t] {
        for (size_t k = static_cast<size_t>(t); k < starts.size(); k += static_cast<size_t>(threads)) {
          marvot_result *result = nullptr;
          if (marvot_navigate(net, starts[k], MARVOT_N03, &result) == MARVOT_OK)
            marvot_result_free(result);
        }
      });
    }
    for (std::thread &t : pool) t.join();
  });
  return static_cast<double>(starts.size()) / s;
}

}  // namespace

int main(int argc, char **argv) {
  ProcessBenchArgs args;
  args.options.links = 3000000;
  if (!parse_process_bench_args(argc, argv, "--starts", kUsage, args)) return 64;
  const size_t start_count = args.own_value != nullptr ? std::stoul(args.own_value) : 10000;
  BenchTable t;
  if (!open_bench_table("marvot-bench-api", args, t)) return 1;
  const int workers = worker_count();
  std::printf("table %s (%lld links), %d threads to load\n", t.flow_path.c_str(),
              static_cast<long long>(t.summary.links), workers);

  // A call's load stages, as an N03 call builds them; random starts drawn
  // from the records on the way.
  std::vector<int64_t> starts;
  const double call_load = median_of_3([&] {
    FlowRecords records;
    LoadStats stats;
    LoadOptions options;
    options.workers = workers;
    load_flow_records(t.flow_path, options, records, stats);
    if (starts.empty()) {
      std::mt19937_64 rng(1);
      for (size_t k = 0; k < start_count; ++k)
        starts.push_back(records.from_id[rng() % static_cast<uint64_t>(records.count)]);
    }
    NetworkParts parts;
    parts.down = false;
    Network net;
    build_network(records, 32, workers, parts, net);
  });
  marvot_network *net = nullptr;
  const marvot_options options{32, 0};
  const double open = median_of_3([&] {
    marvot_close(net);
    net = nullptr;
    if (marvot_open(t.flow_path.c_str(), &options, &net) != MARVOT_OK) std::abort();
  });
  std::printf("open   %8.1f ms   a call's load stages %8.1f ms   ratio %.2f (goal 1.1)\n",
              open * 1000, call_load * 1000, open / call_load);

  // One N03 from the outlet: the call's walk stage writes both files.
  FlowRecords records;
  LoadStats stats;
  LoadOptions load;
  load.workers = workers;
  load_flow_records(t.flow_path, load, records, stats);
  Network call_net;
  NetworkParts parts;
  parts.down = false;
  build_network(records, 32, workers, parts, call_net);
  WalkState state;
  const std::string results = t.data_dir + "api-results.txt";
  const std::string messages = t.data_dir + "api-messages.out";
  const double walk_stage = median_of_3([&] {
    TextWriter *r = open_writer(results);
    TextWriter *m = open_writer(messages);
    write_results_header(*r);
    WalkOutput out;
    out.results = r;
    out.messages = m;
    navigate(call_net, state, kWalks[2].bit, t.summary.outlet, out);
    close_writer(r);
    close_writer(m);
  });
  size_t reaches = 0;
  const double api_walk = median_of_3([&] {
    marvot_result *result = nullptr;
    if (marvot_navigate(net, t.summary.outlet, MARVOT_N03, &result) != MARVOT_OK) std::abort();
    marvot_result_ids(result, &reaches);
    marvot_result_free(result);
  });
  std::printf("N03    %8.1f ms   a call's walk stage  %8.1f ms   ratio %.2f (goal 1.1), %zu reaches\n",
              api_walk * 1000, walk_stage * 1000, api_walk / walk_stage, reaches);

  const double one = starts_per_second(net, starts, 1);
  const double eight = starts_per_second(net, starts, 8);
  std::printf("threads: %zu random N03 starts, 1 thread %.0f/s, 8 threads %.0f/s, ratio %.1f (goal 4)\n",
              starts.size(), one, eight, eight / one);
  const std::string starts_path = t.data_dir + "api-starts.txt";
  if (std::FILE *f = std::fopen(starts_path.c_str(), "w")) {
    for (int64_t s : starts) std::fprintf(f, "%lld\n", static_cast<long long>(s));
    std::fclose(f);
  }
  std::printf("starts written to %s\n", starts_path.c_str());
  marvot_close(net);
  return 0;
}
