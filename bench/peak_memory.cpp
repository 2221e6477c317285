// marvot-bench-memory: the peak resident memory of a process that makes one
// whole N03 call from the largest basin's outlet, against the bytes of the
// records as the file states them (16 per link). The table is generated, when missing, in a
// child process, so that this process holds nothing but the call.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_tables.h"
#include "marvot_navigate.h"
#include "process_stats.h"
#include "core/run_state.h"

namespace {

const char kUsage[] =
    "usage: marvot-bench-memory [--links N] [--data-dir DIR] [--goal RATIO]\n"
    "  --links N      links of the generated table (3M)\n"
    "  --data-dir DIR where generated tables are kept (bench-data)\n"
    "  --goal RATIO   exit 1 when the peak exceeds RATIO x the records' bytes\n";

}  // namespace

int main(int argc, char **argv) {
  ProcessBenchArgs args;
  args.options.links = 3000000;
  if (!parse_process_bench_args(argc, argv, "--goal", kUsage, args)) return 64;
  const double goal = args.own_value != nullptr ? std::atof(args.own_value) : 0;
  if (args.own_value != nullptr && goal <= 0) {
    std::fputs(kUsage, stderr);
    return 64;
  }
  BenchTable table;
  if (!open_bench_table("marvot-bench-memory", args, table)) return 1;
  const int64_t before_kib = peak_rss_kib();
  const std::string request = "N03`" + std::to_string(table.summary.outlet) +
                              "`bench-memory`" + table.name + "`none`" + table.data_dir;
  const int32_t status = drainnavigation(request.c_str());
  const int64_t peak_kib = peak_rss_kib();
  if (status != 0) {
    std::fprintf(stderr, "marvot-bench-memory: drainnavigation returned %d\n", status);
    return 1;
  }
  // The records as the file states them: four 32-bit fields a link.
  constexpr int64_t kRecordBytes = 16;
  const double record_bytes = static_cast<double>(kRecordBytes) * static_cast<double>(table.summary.links);
  const double ratio = static_cast<double>(peak_kib) * 1024.0 / record_bytes;
  std::printf("table              %s\n", table.flow_path.c_str());
  std::printf("links              %lld\n", static_cast<long long>(table.summary.links));
  std::printf("file bytes         %lld\n", static_cast<long long>(table.file_bytes));
  std::printf("record bytes       %.0f (%lld per link)\n", record_bytes, static_cast<long long>(kRecordBytes));
  std::printf("peak before call   %lld KiB\n", static_cast<long long>(before_kib));
  std::printf("peak (maxrss)      %lld KiB\n", static_cast<long long>(peak_kib));
  std::printf("peak / records     %.2f\n", ratio);
  std::printf("call's own share   %.2f (peak less the process before the call)\n",
              static_cast<double>(peak_kib - before_kib) * 1024.0 / record_bytes);
  if (goal > 0) {
    std::printf("goal               at most %.2f: %s\n", goal,
                ratio <= goal ? "met" : "MISSED");
    if (ratio > goal) return 1;
  }
  return 0;
}
