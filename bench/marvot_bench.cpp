// marvot-bench: each stage of a call on generated tables of 100k to 10M
// links, then the whole call through drainnavigation.
//
// Stages, each for every table size, with the threads of MARVOT_THREADS:
//   load     load_flow_records on the file (the page cache warm): read and
//            parse
//   build    build_network from the loaded records: the runs upstream (what
//            N03 needs), and both ways with the lookup of ids (what batch
//            and programs build)
//   N01..N04 one navigation on a network built both ways: N01 and N04 from
//            the largest basin's farthest headwater, N02 and N03 from its
//            outlet; N03 also along the chain layout, as an opened network
//            walks it
//   call     drainnavigation with N03 from the outlet: load, build, walk and
//            both files
// and the N03 call on a table where every reach braids, which the walk
// budget ends.
//
// Own options (before Google Benchmark's own --benchmark_* options):
//   --sizes=100k,1M,3M  table sizes in links (default; 10M is added by
//                       --with-10m or MARVOT_BENCH_10M=1)
//   --data-dir=DIR      where generated tables are kept (MARVOT_BENCH_DATA,
//                       else ./bench-data)
//   --smoke             100k links and a tiny minimum time: a check that
//                       every stage runs, not a measurement
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_tables.h"
#include "flow/flow.h"
#include "marvot_navigate.h"
#include "navigation/navigation.h"
#include "generated_network.h"
#include "platform/platform.h"
#include "core/run_state.h"

namespace {

struct Settings {
  std::vector<int64_t> sizes;
  std::string data_dir;
  bool smoke = false;
};

// One generated table, loaded and built once for the stages that start
// from loaded records or a network.
struct SizeFixture {
  BenchTable table;
  BenchTable braided;  // every reach braids; same size, up to 3M
  bool has_braided = false;
  FlowRecords records;  // load order
  Network network;      // both ways, with the lookup
  ChainLayout chains;   // of the network, as an opened one lays them out
  std::vector<int64_t> collected;
  bool ready = false;
};

std::map<int64_t, std::unique_ptr<SizeFixture>> &fixtures() {
  static std::map<int64_t, std::unique_ptr<SizeFixture>> all;
  return all;
}

bool load_records(const std::string &path, FlowRecords &records, std::string &error) {
  LoadOptions options;
  options.workers = worker_count();
  LoadStats stats;
  if (load_flow_records(path, options, records, stats) != LoadStatus::kLoaded) {
    error = "cannot read " + path;
    return false;
  }
  if (stats.skipped != 0) {
    error = path + ": lines skipped";
    return false;
  }
  return true;
}

void copy_records(const FlowRecords &from, FlowRecords &to) {
  const size_t n = static_cast<size_t>(from.count);
  to.count = from.count;
  to.from_id = uninitialized_array<int64_t>(n);
  to.to_id = uninitialized_array<int64_t>(n);
  to.branch_level = uninitialized_array<int32_t>(n);
  to.flow_code = uninitialized_array<int32_t>(n);
  std::copy(&from.from_id[0], &from.from_id[0] + n, &to.from_id[0]);
  std::copy(&from.to_id[0], &from.to_id[0] + n, &to.to_id[0]);
  std::copy(&from.branch_level[0], &from.branch_level[0] + n, &to.branch_level[0]);
  std::copy(&from.flow_code[0], &from.flow_code[0] + n, &to.flow_code[0]);
}

// The fixture of `links` with its records loaded and its network built;
// null on failure, with the reason given to the benchmark.
SizeFixture *ready_fixture(benchmark::State &state, int64_t links) {
  SizeFixture &f = *fixtures().at(links);
  if (!f.ready) {
    std::string error;
    if (!load_records(f.table.flow_path, f.records, error)) {
      state.SkipWithError(error.c_str());
      return nullptr;
    }
    FlowRecords copy;
    copy_records(f.records, copy);
    NetworkParts parts;
    parts.index = true;
    build_network(copy, 32, worker_count(), parts, f.network);
    build_chain_layout(f.network, worker_count(), f.chains);
    f.ready = true;
  }
  return &f;
}

void count_links(benchmark::State &state, int64_t links) {
  state.counters["links"] = static_cast<double>(links);
  state.counters["threads"] = static_cast<double>(worker_count());
  // Seconds per link: how the stage scales, side by side across sizes.
  state.counters["per_link"] = benchmark::Counter(
      static_cast<double>(links),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void bm_load(benchmark::State &state) {
  const int64_t links = state.range(0);
  const BenchTable &t = fixtures().at(links)->table;
  for (auto _ : state) {
    FlowRecords records;
    std::string error;
    if (!load_records(t.flow_path, records, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    if (records.count != links) {
      state.SkipWithError("record count differs from the table's links");
      return;
    }
    benchmark::DoNotOptimize(records.from_id.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * t.file_bytes);
  count_links(state, links);
}

void bm_build(benchmark::State &state, bool both_ways) {
  const int64_t links = state.range(0);
  SizeFixture *f = ready_fixture(state, links);
  if (f == nullptr) return;
  NetworkParts parts;
  parts.down = both_ways;
  parts.index = both_ways;
  for (auto _ : state) {
    state.PauseTiming();
    FlowRecords copy;
    copy_records(f->records, copy);
    auto net = std::make_unique<Network>();
    state.ResumeTiming();
    build_network(copy, 32, worker_count(), parts, *net);
    benchmark::DoNotOptimize(net->ids.get());
    state.PauseTiming();
    net.reset();
    state.ResumeTiming();
  }
  count_links(state, links);
}

void bm_walk(benchmark::State &state, WalkSet checks, bool from_outlet, bool along_chains) {
  const int64_t links = state.range(0);
  SizeFixture *f = ready_fixture(state, links);
  if (f == nullptr) return;
  const ReachId start = from_outlet ? f->table.summary.outlet : f->table.summary.headwater;
  const std::string log_path = f->table.data_dir + "bench-walk.out";
  WalkState walk;
  uint8_t errors = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f->collected.clear();
    std::unique_ptr<TextWriter, WriterCloser> log(open_writer(log_path));
    if (!log) {
      state.SkipWithError(("cannot create " + log_path).c_str());
      return;
    }
    WalkOutput out;
    out.collected = &f->collected;
    out.messages = log.get();
    if (along_chains) out.chains = &f->chains;
    state.ResumeTiming();
    navigate(f->network, walk, checks, start, out);
    errors |= out.navigation_errors;
  }
  // On a table without cycles N03 from the outlet outputs its whole basin.
  if (checks == kWalks[2].bit && errors == 0 &&
      static_cast<int64_t>(f->collected.size()) != f->table.summary.outlet_upstream) {
    state.SkipWithError("N03 did not output the outlet's whole basin");
    return;
  }
  state.counters["reaches"] = static_cast<double>(f->collected.size());
  state.counters["nav_error"] = errors != 0 ? 1 : 0;
  count_links(state, links);
}

int64_t count_lines(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
}

bool file_holds(const std::string &path, const char *text) {
  std::ifstream in(path, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return all.find(text) != std::string::npos;
}

void bm_call(benchmark::State &state, bool braided) {
  const int64_t links = state.range(0);
  const SizeFixture &f = *fixtures().at(links);
  const BenchTable &t = braided ? f.braided : f.table;
  const std::string cu = braided ? "bench-call-braided" : "bench-call";
  const std::string request = "N03`" + std::to_string(t.summary.outlet) + "`" + cu + "`" +
                              t.name + "`none`" + t.data_dir;
  for (auto _ : state) {
    int32_t status = drainnavigation(request.c_str());
    if (status != 0) {
      state.SkipWithError(("drainnavigation returned " + std::to_string(status)).c_str());
      return;
    }
  }
  const std::string log = t.data_dir + cu + ".out";
  if (!file_holds(log, "Navigation completed")) {
    state.SkipWithError(("no \"Navigation completed\" in " + log).c_str());
    return;
  }
  const int64_t reaches = count_lines(t.data_dir + t.name + "results.txt") - 1;
  const bool nav_error = file_holds(log, "NAVIGATION ERROR");
  if (!nav_error && reaches != t.summary.outlet_upstream) {
    state.SkipWithError("the results file does not hold the outlet's whole basin");
    return;
  }
  state.counters["reaches"] = static_cast<double>(reaches);
  state.counters["nav_error"] = nav_error ? 1 : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * t.file_bytes);
  count_links(state, links);
}

bool parse_sizes(const std::string &list, std::vector<int64_t> &sizes) {
  sizes.clear();
  size_t begin = 0;
  while (begin <= list.size()) {
    size_t comma = list.find(',', begin);
    if (comma == std::string::npos) comma = list.size();
    int64_t v = 0;
    if (!parse_link_count(list.substr(begin, comma - begin).c_str(), v)) return false;
    sizes.push_back(v);
    begin = comma + 1;
  }
  return !sizes.empty();
}

// Takes this program's own options out of argv; returns false on a bad one.
bool take_settings(int &argc, char **argv, Settings &s) {
  const char *env_dir = std::getenv("MARVOT_BENCH_DATA");
  s.data_dir = env_dir != nullptr && *env_dir != '\0' ? env_dir : "bench-data";
  const char *env_10m = std::getenv("MARVOT_BENCH_10M");
  bool with_10m = env_10m != nullptr && std::strcmp(env_10m, "1") == 0;
  std::string sizes = "100k,1M,3M";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--sizes=", 0) == 0) {
      sizes = a.substr(8);
    } else if (a.rfind("--data-dir=", 0) == 0) {
      s.data_dir = a.substr(11);
    } else if (a == "--with-10m") {
      with_10m = true;
    } else if (a == "--smoke") {
      s.smoke = true;
    } else {
      argv[kept++] = argv[i];
      continue;
    }
  }
  argc = kept;
  if (s.smoke) sizes = "100k";
  if (!parse_sizes(sizes, s.sizes)) {
    std::fprintf(stderr, "marvot-bench: bad --sizes: %s\n", sizes.c_str());
    return false;
  }
  if (with_10m && !s.smoke) s.sizes.push_back(10000000);
  return true;
}

constexpr int64_t kLargestBraided = 3000000;

benchmark::internal::Benchmark *shape(benchmark::internal::Benchmark *b,
                                      const Settings &s,
                                      int64_t largest = INT64_MAX) {
  b->Unit(benchmark::kMillisecond)->UseRealTime();
  for (int64_t n : s.sizes) {
    if (n <= largest) b->Arg(n);
  }
  if (s.smoke) b->MinTime(0.001);
  return b;
}

}  // namespace

int main(int argc, char **argv) {
  Settings settings;
  if (!take_settings(argc, argv, settings)) return 64;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 64;

  for (int64_t n : settings.sizes) {
    auto f = std::make_unique<SizeFixture>();
    NetworkOptions options;
    options.links = n;
    std::string error;
    if (!ensure_table(settings.data_dir, options, f->table, error)) {
      std::fprintf(stderr, "marvot-bench: %s\n", error.c_str());
      return 1;
    }
    // The budget ends N03 there after 30 link examinations per record,
    // seconds beyond 3M links.
    options.braided_everywhere = true;
    f->has_braided = n <= kLargestBraided;
    if (f->has_braided && !ensure_table(settings.data_dir, options, f->braided, error)) {
      std::fprintf(stderr, "marvot-bench: %s\n", error.c_str());
      return 1;
    }
    std::fprintf(stderr, "table %s: %lld bytes, largest basin %lld reaches\n",
                 f->table.flow_path.c_str(), static_cast<long long>(f->table.file_bytes),
                 static_cast<long long>(f->table.summary.big_basin_reaches));
    fixtures()[n] = std::move(f);
  }

  const Settings &s = settings;
  shape(benchmark::RegisterBenchmark("load", bm_load), s);
  shape(benchmark::RegisterBenchmark("build_upstream", bm_build, false), s);
  shape(benchmark::RegisterBenchmark("build_both_ways", bm_build, true), s);
  shape(benchmark::RegisterBenchmark("N01_from_headwater", bm_walk,
                                     kWalks[0].bit, false, false), s);
  shape(benchmark::RegisterBenchmark("N02_from_outlet", bm_walk,
                                     kWalks[1].bit, true, false), s);
  shape(benchmark::RegisterBenchmark("N03_from_outlet", bm_walk,
                                     kWalks[2].bit, true, false), s);
  shape(benchmark::RegisterBenchmark("N03_from_outlet_along_chains", bm_walk,
                                     kWalks[2].bit, true, true), s);
  shape(benchmark::RegisterBenchmark("N04_from_headwater", bm_walk,
                                     kWalks[3].bit, false, false), s);
  shape(benchmark::RegisterBenchmark("call_N03_from_outlet", bm_call, false), s);
  shape(benchmark::RegisterBenchmark("call_N03_braided_everywhere", bm_call, true), s,
        kLargestBraided);

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
