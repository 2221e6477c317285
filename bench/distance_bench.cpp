// marvot-bench-distance: the distance queries on one generated table with
// generated lengths, after the network is loaded: nearest for many random
// starts against random targets in one pass, and the reaches within 1%,
// 10% and 100% of the big basin's farthest distance upstream of its outlet.
// Writes the lengths, the starts and the targets beside the table, with
// every nearest answer, the reaches within each limit and the times, for
// the scipy comparison (bench/distance_peer.py). The walk within 100% is
// set beside the N03 walk of the same reaches, as an opened network walks
// it (along its chain layout), and beside the same walk without the
// network's arrival bits, as a command walks it. Medians of 3; no goal
// asserted.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bench_tables.h"
#include "distance/distance.h"
#include "generated_network.h"
#include "navigation/navigation.h"
#include "platform/platform.h"
#include "process_stats.h"

namespace {

const char kUsage[] =
    "usage: marvot-bench-distance [--links N] [--data-dir DIR] [--starts N]\n"
    "  --starts N  random starts for nearest (1000000); targets are 1%% of them\n";

template <class F>
double median_of_3(F &&run) {
  double t[3];
  for (double &s : t) {
    const auto begin = std::chrono::steady_clock::now();
    run();
    s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  std::sort(t, t + 3);
  return t[1];
}

void write_ids(const std::string &path, const std::vector<int64_t> &ids) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  for (int64_t id : ids) std::fprintf(f, "%lld\n", static_cast<long long>(id));
  std::fclose(f);
}

// start_id,target_id,distance: one row per answer, an empty pair for none.
void write_answers(const std::string &path, const std::vector<int64_t> &starts,
                   const NearestAnswers &a) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  std::fputs("start_id,target_id,distance\n", f);
  for (size_t s = 0; s < starts.size(); ++s) {
    const auto id = static_cast<long long>(starts[s]);
    if (a.offset[s + 1] == a.offset[s]) std::fprintf(f, "%lld,,\n", id);
    for (auto i = static_cast<size_t>(a.offset[s]); i < static_cast<size_t>(a.offset[s + 1]); ++i)
      std::fprintf(f, "%lld,%lld,%.17g\n", id, static_cast<long long>(a.target[i]), a.distance[i]);
  }
  std::fclose(f);
}

// com_id,distance of a walk's reaches.
void write_reaches(const std::string &path, const Network &net,
                   const std::vector<ReachDistance> &found) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  std::fputs("com_id,distance\n", f);
  for (const ReachDistance &r : found)
    std::fprintf(f, "%lld,%.17g\n", static_cast<long long>(net.ids[r.reach]), r.distance);
  std::fclose(f);
}

}  // namespace

int main(int argc, char **argv) {
  ProcessBenchArgs args;
  args.options.links = 3000000;
  if (!parse_process_bench_args(argc, argv, "--starts", kUsage, args)) return 64;
  const size_t start_count = args.own_value != nullptr ? std::stoul(args.own_value) : 1000000;
  BenchTable t;
  if (!open_bench_table("marvot-bench-distance", args, t)) return 1;
  FlowRecords records;
  LoadStats stats;
  LoadOptions load;
  load.id_width = 64;
  load.workers = worker_count();
  load_flow_records(t.flow_path, load, records, stats);
  Network net;
  NetworkParts parts;
  parts.index = true;
  build_network(records, 64, load.workers, parts, net);

  // Lengths 0.1 to 5 km, and the starts and targets, all seeded.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> km(0.1, 5.0);
  std::vector<double> length(net.slots, 0.0);
  std::string csv = "reach_id,length\n";
  char row[64];
  for (Reach r = 1; r < net.slots; ++r) {
    length[r] = km(rng);
    std::snprintf(row, sizeof row, "%lld,%.17g\n", static_cast<long long>(net.ids[r]), length[r]);
    csv += row;
  }
  const std::string beside = t.data_dir + t.name;
  std::FILE *f = std::fopen((beside + "distance-lengths.csv").c_str(), "wb");
  std::fwrite(csv.data(), 1, csv.size(), f);
  std::fclose(f);
  std::vector<int64_t> starts(start_count), targets(std::max<size_t>(start_count / 100, 1));
  for (int64_t &s : starts) s = net.ids[1 + rng() % (net.slots - 1)];
  for (int64_t &s : targets) s = net.ids[1 + rng() % (net.slots - 1)];
  write_ids(beside + "distance-starts.txt", starts);
  write_ids(beside + "distance-targets.txt", targets);

  // Nearest reads along the chain layout and the arrival bits, as an opened
  // network builds them on its first use.
  ChainLayout chains;
  build_chain_layout(net, load.workers, chains);
  ArrivalBits arrivals;
  const auto bits_begin = std::chrono::steady_clock::now();
  build_arrival_bits(net, load.workers, arrivals);
  const double bits_took = std::chrono::duration<double>(std::chrono::steady_clock::now() - bits_begin).count();
  NearestQuery query;
  query.chains = &chains;
  query.arrivals = &arrivals;
  query.direction = Direction::kDown;
  query.max_distance = std::numeric_limits<double>::infinity();
  NearestAnswers answers;
  const double nearest = median_of_3([&] {
    nearest_targets(net, length.data(), starts.data(), starts.size(), targets.data(),
                    targets.size(), query, answers);
  });
  size_t answered = 0;
  for (size_t s = 0; s < starts.size(); ++s) answered += answers.offset[s + 1] > answers.offset[s];
  std::printf("table %s: %lld links, %u reaches\n", t.flow_path.c_str(),
              static_cast<long long>(net.links), net.reaches);
  std::printf("nearest down, %zu starts, %zu targets: %8.1f ms (goal 300), %zu starts answered\n",
              starts.size(), targets.size(), nearest * 1000, answered);
  write_answers(beside + "distance-nearest.csv", starts, answers);

  // Many places asked for, one target: a reach never holds more labels than
  // there are targets, so the memory is that of k = 1.
  {
    NearestQuery many = query;
    many.k = 50;
    const int64_t before = status_kib("VmRSS");
    const bool reset = reset_peak_rss();
    NearestAnswers one_target;
    const auto begin = std::chrono::steady_clock::now();
    nearest_targets(net, length.data(), starts.data(), starts.size(), targets.data(), 1, many,
                    one_target);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const int64_t peak = status_kib("VmHWM");
    std::printf("nearest down, k = 50, one target: %8.1f ms, %s %lld MiB above the network\n",
                took * 1000, reset ? "peak" : "peak (of the whole run)",
                static_cast<long long>((peak - before) / 1024));
  }
  // What the peer script sets beside its own: "name value" lines.
  std::FILE *figures = std::fopen((beside + "distance-figures.txt").c_str(), "wb");
  std::fprintf(figures, "nearest_seconds %.6f\nnearest_answered %zu\n", nearest, answered);

  // Upstream of the big basin's outlet: its farthest distance, then limits;
  // along the arrival bits, as an opened network finds them once.
  std::printf("arrival bits of the network, found once: %8.2f ms\n", bits_took * 1000);
  const Reach outlet = find_reach(net, t.summary.outlet);
  DistanceState state;
  std::vector<ReachDistance> found;
  reaches_within(net, length.data(), outlet, Direction::kUp, query.max_distance, state, found, {}, &arrivals);
  const size_t basin = found.size();
  const double farthest = found.empty() ? 0 : found.back().distance;
  std::fprintf(figures, "outlet %lld\n", static_cast<long long>(t.summary.outlet));
  for (int percent : {1, 10, 100}) {
    const size_t index = std::min(basin - 1, basin * static_cast<size_t>(percent) / 100);
    const double limit = percent == 100 ? farthest : found[index].distance;
    std::vector<ReachDistance> within;
    const double s = median_of_3([&] {
      reaches_within(net, length.data(), outlet, Direction::kUp, limit, state, within, {}, &arrivals);
    });
    std::printf("upstream of outlet %d within %.6g (%3d%% of the basin): %zu reaches, %8.2f ms\n",
                t.summary.outlet, limit, percent, within.size(), s * 1000);
    std::fprintf(figures, "upstream_%d_limit %.17g\nupstream_%d_seconds %.6f\nupstream_%d_reaches %zu\n",
                 percent, limit, percent, s, percent, within.size());
    write_reaches(beside + "distance-upstream-" + std::to_string(percent) + ".csv", net, within);
  }
  // The N03 walk of the same reaches as the walk within 100%.
  WalkState walk;
  std::vector<int64_t> collected;
  const double n03 = median_of_3([&] {
    collected.clear();
    WalkOutput out;
    out.collected = &collected;
    out.chains = &chains;
    navigate(net, walk, kWalks[2].bit, t.summary.outlet, out);
  });
  double within_all = 0, without_bits = 0;
  {
    std::vector<ReachDistance> within;
    within_all = median_of_3([&] {
      reaches_within(net, length.data(), outlet, Direction::kUp, farthest, state, within, {}, &arrivals);
    });
    // As a command walks it, finding each reach's arrivals itself.
    without_bits = median_of_3([&] {
      reaches_within(net, length.data(), outlet, Direction::kUp, farthest, state, within);
    });
  }
  std::printf("upstream within 100%% without the arrival bits: %8.2f ms\n", without_bits * 1000);
  std::printf("N03 from outlet %d: %zu reaches, %8.2f ms; upstream within 100%% / N03 %.2f (goal 1.5)\n",
              t.summary.outlet, collected.size(), n03 * 1000, within_all / n03);
  std::fprintf(figures, "n03_seconds %.6f\n", n03);
  std::fclose(figures);
  return 0;
}
