// marvot-bench-call-loop: many calls of drainnavigation in one process, some
// of them failing (a message directory that does not exist: 3; a ViewName
// naming a folder that does not exist: 4), with resident memory and open
// file descriptors sampled as it goes. Neither may grow with the calls.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_tables.h"
#include "marvot_navigate.h"
#include "process_stats.h"

namespace {

const char kUsage[] =
    "usage: marvot-bench-call-loop [--links N] [--data-dir DIR] [--calls N]\n"
    "  --links N      links of the generated table (20k)\n"
    "  --data-dir DIR where generated tables are kept (bench-data)\n"
    "  --calls N      calls to make (1000)\n"
    "Exit status 1 when a call returns other than expected, or open files\n"
    "or resident memory grew between the first tenth of the calls and the end.\n";

// Resident memory may move by what the allocator keeps in its free lists;
// growth with the number of calls shows as far more than this.
constexpr int64_t kRssSlackKib = 1024;

// One request string and the status drainnavigation has to return for it.
struct Call {
  std::string request;
  int32_t expected;
};

}  // namespace

int main(int argc, char **argv) {
  ProcessBenchArgs args;
  args.options.links = 20000;
  if (!parse_process_bench_args(argc, argv, "--calls", kUsage, args)) return 64;
  const long calls = args.own_value != nullptr ? std::atol(args.own_value) : 1000;
  // With fewer than 10 calls, calls / 10 would be 0: the modulo in the loop would divide by zero
  // and the warm sample would never be taken.
  if (calls < 10) {
    std::fputs(kUsage, stderr);
    return 64;
  }
  BenchTable t;
  if (!open_bench_table("marvot-bench-call-loop", args, t)) return 1;
  const std::string outlet = std::to_string(t.summary.outlet);
  const std::string headwater = std::to_string(t.summary.headwater);
  const std::string dir = t.data_dir;
  const std::string missing_dir = t.data_dir + "no-such-folder/";
  // Fields are separated by backticks: the walks' codes, the start reach, then further on the
  // ViewName and, last, the message directory. Six requests succeed, one of them from reach 0, and
  // two each fail with 3 and 4. The failures are spread among the successes, so files or memory
  // kept by an early return show up in the same counts. Ten calls, the least allowed, run each
  // request once.
  const std::vector<Call> cycle = {
      {"N03`" + outlet + "`loop`" + t.name + "`none`" + dir, 0},
      {"N01N02N03N04`" + headwater + "`loop`" + t.name + "`none`" + dir, 0},
      {"N03`" + outlet + "`loop`" + t.name + "`none`" + missing_dir, 3},
      {"N04`" + headwater + "`loop`" + t.name + "`none`" + dir, 0},
      {"N02N03`" + outlet + "`loop`no-such-view/`none`" + dir, 4},
      {"N01`" + headwater + "`loop`" + t.name + "`none`" + dir, 0},
      {"N02`" + outlet + "`loop`" + t.name + "`none`" + dir, 0},
      {"N01N04`" + headwater + "`loop`" + t.name + "`none`" + missing_dir, 3},
      {"N03`0`loop`" + t.name + "`none`" + dir, 0},
      {"N04`" + headwater + "`loop`no-such-view/`none`" + dir, 4},
  };

  // Taken before the first call, so a descriptor that even one call keeps open shows at the end.
  const int fds_before = open_fd_count();
  std::printf("%8s %10s %10s %6s\n", "calls", "VmRSS KiB", "VmHWM KiB", "fds");
  std::printf("%8d %10lld %10lld %6d\n", 0, static_cast<long long>(status_kib("VmRSS")),
              static_cast<long long>(status_kib("VmHWM")), fds_before);
  int64_t rss_warm = -1;
  int fds_warm = -1;
  long wrong = 0;
  for (long n = 1; n <= calls; ++n) {
    // n counts from 1, so call 1 takes the first request and call 11 takes it again.
    const Call &c = cycle[static_cast<size_t>(n - 1) % cycle.size()];
    int32_t status = drainnavigation(c.request.c_str());
    if (status != c.expected) {
      // Every mismatch is counted, but only the first five are printed.
      if (++wrong <= 5) {
        std::fprintf(stderr, "call %ld returned %d, expected %d: %s\n", n, status,
                     c.expected, c.request.c_str());
      }
    }
    // The memory baseline waits for the first tenth, call 100 of 1000, so that what the early
    // calls allocate once and keep is not taken for growth.
    if (n == calls / 10) {
      rss_warm = status_kib("VmRSS");
      fds_warm = open_fd_count();
    }
    // Integer division sets the step: 1000 calls print a row after call 1 and then after every
    // 100th.
    if (n % (calls / 10) == 0 || n == 1) {
      std::printf("%8ld %10lld %10lld %6d\n", n, static_cast<long long>(status_kib("VmRSS")),
                  static_cast<long long>(status_kib("VmHWM")), open_fd_count());
    }
  }
  const int64_t rss_end = status_kib("VmRSS");
  const int fds_end = open_fd_count();
  bool ok = wrong == 0;
  if (wrong != 0) std::printf("%ld calls returned other than expected\n", wrong);
  // Descriptors get no slack: the final count must equal both earlier ones, and a lower count
  // fails as well.
  if (fds_end != fds_before || fds_end != fds_warm) {
    std::printf("open files grew: %d before, %d after %ld calls, %d at the end\n",
                fds_before, fds_warm, calls / 10, fds_end);
    ok = false;
  }
  // Measured from the warm sample, not from the start. With 1000 calls the slack is spread over
  // the last 900, so a steady leak of about 1.2 KiB a call is enough to fail.
  if (rss_end - rss_warm > kRssSlackKib) {
    std::printf("resident memory grew by %lld KiB from call %ld to the end\n",
                static_cast<long long>(rss_end - rss_warm), calls / 10);
    ok = false;
  }
  std::printf("%s: %ld calls, returns as expected: %s, fds %d -> %d, VmRSS %lld -> %lld KiB\n",
              ok ? "flat" : "NOT FLAT", calls, wrong == 0 ? "yes" : "no", fds_before,
              fds_end, static_cast<long long>(rss_warm), static_cast<long long>(rss_end));
  return ok ? 0 : 1;
}
