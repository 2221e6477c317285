// marvot-bench-native: the native reader alone, as the commands call it: a
// source read into a network, with the seconds it took and what it found;
// with --network WIDTH, also the network the commands build from it at
// that id width, stage by stage: from the records' ids, and from the rows
// the reader numbered the links' ends by.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/network.h"
#include "flow/flow.h"
#include "native/native.h"

namespace {

FlowRecords copy_of(const FlowRecords &r) {
  const size_t n = static_cast<size_t>(r.count);
  FlowRecords c;
  c.count = r.count;
  c.from_id = uninitialized_array<int64_t>(n);
  c.to_id = uninitialized_array<int64_t>(n);
  c.branch_level = uninitialized_array<int32_t>(n);
  c.flow_code = uninitialized_array<int32_t>(n);
  std::copy(r.from_id.get(), r.from_id.get() + n, c.from_id.get());
  std::copy(r.to_id.get(), r.to_id.get() + n, c.to_id.get());
  std::copy(r.branch_level.get(), r.branch_level.get() + n, c.branch_level.get());
  std::copy(r.flow_code.get(), r.flow_code.get() + n, c.flow_code.get());
  return c;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char **argv) {
  const bool network_too = argc == 4 && std::strcmp(argv[1], "--network") == 0;
  if ((argc != 2 && !network_too) || std::strcmp(argv[1], "--help") == 0) {
    std::fputs("usage: marvot-bench-native [--network 32|64] SOURCE\n"
               "Reads SOURCE with read_native_network and prints its counts and seconds;\n"
               "with --network, builds the commands' network from it and prints its stages.\n",
               argc == 2 ? stdout : stderr);
    return argc == 2 ? 0 : 64;
  }
  const char *source = argv[argc - 1];
  const auto t0 = std::chrono::steady_clock::now();
  NativeNetwork network;
  std::string error;
  NativeOptions options;
  options.number_links = network_too;
  if (!read_native_network(source, options, network, error)) {
    std::fprintf(stderr, "marvot-bench-native: %s\n", error.c_str());
    return 2;
  }
  const double seconds = seconds_since(t0);
  const NativeReport &r = network.report;
  std::printf("%s: %lld reaches, %lld links, %lld starts, %lld divergences, %lld outlets, "
              "%zu warnings, %.3f s\n",
              r.format.c_str(), static_cast<long long>(r.reaches),
              static_cast<long long>(r.links), static_cast<long long>(r.starts),
              static_cast<long long>(r.divergences), static_cast<long long>(r.outlets),
              r.warnings.size(), seconds);
  if (!network_too) return 0;
  // As the commands build it: both runs and the lookup of ids, by the ids
  // and, where the reader numbered the links' ends, by its rows.
  const int width = std::strcmp(argv[2], "32") == 0 ? 32 : 64;
  const auto build = [&](bool by_rows) {
    FlowRecords records = copy_of(network.records);
    BuildTimes times;
    NetworkParts parts;
    parts.index = true;
    parts.times = &times;
    Network net;
    WorkerCrew crew(worker_count());
    const auto t1 = std::chrono::steady_clock::now();
    if (by_rows) {
      const RowLinks rows = row_links_of(network);
      build_network_from_rows(records, rows, width, crew, parts, net);
    } else {
      build_network(records, width, crew, parts, net);
    }
    std::printf("network at %d bits by %s: numbering %.3f s, runs %.3f s, lookup %.3f s, %.3f s in all\n",
                width, by_rows ? "rows" : "ids ", times.number, times.runs, times.index,
                seconds_since(t1));
  };
  build(false);
  if (network.rows != 0) build(true);
  return 0;
}
