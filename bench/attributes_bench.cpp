// marvot-bench-attributes: every attribute at once on one generated table
// with generated lengths and areas, stage by stage, on one thread and on
// --threads, then the pandas peer (peer_attrs.py) on the same files in the
// same run. Both outputs are compared row by row: the run fails unless the
// answers are the same (integers exactly, sums within one part in 10^9,
// since the same reaches summed in another order differ in their last bits).
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "attributes/attributes.h"
#include "bench_tables.h"
#include "distance/distance.h"
#include "generated_network.h"
#include "platform/platform.h"
#include "process_stats.h"
#include "text_file.h"

namespace {

const char kUsage[] =
    "usage: marvot-bench-attributes [--links N] [--data-dir DIR] [--threads N] [--peer PATH]\n"
    "  --threads N  the threads of the second run (8)\n"
    "  --peer PATH  peer_attrs.py (../shared/peer/peer_attrs.py); 'none' to skip it\n"
    "  --no-single  no 1-thread run (its output is then not compared)\n"
    "  --write-at   the rows' blocks written each at its place from the threads\n";

using Clock = std::chrono::steady_clock;

double since(Clock::time_point &mark) {
  const auto now = Clock::now();
  const double s = std::chrono::duration<double>(now - mark).count();
  mark = now;
  return s;
}

// Lengths 0.1 to 5 km and areas 0.01 to 20 km2, seeded, as "reach_id,NAME".
void write_inputs(const Network &net, const std::string &lengths, const std::string &areas) {
  std::mt19937_64 rng(19);
  std::uniform_real_distribution<double> km(0.1, 5.0), km2(0.01, 20.0);
  std::FILE *l = std::fopen(lengths.c_str(), "wb");
  std::FILE *a = std::fopen(areas.c_str(), "wb");
  std::fputs("reach_id,length\n", l);
  std::fputs("reach_id,area\n", a);
  for (Reach r = 1; r < net.slots; ++r) {
    std::fprintf(l, "%lld,%.17g\n", static_cast<long long>(net.ids[r]), km(rng));
    std::fprintf(a, "%lld,%.17g\n", static_cast<long long>(net.ids[r]), km2(rng));
  }
  std::fclose(l);
  std::fclose(a);
}

struct RunFigures {
  double load = 0, inputs = 0, inputs_read = 0, write = 0, total = 0;  // inputs_read: the files' bytes alone
  double write_out = 0;  // of `write`, the time the rows' bytes took to reach the file
  AttributeTimes stages;
  int64_t peak_mib = 0;
  // The peak so far after each part: what holds the most, and when.
  int64_t peak_load_mib = 0, peak_inputs_mib = 0, peak_attributes_mib = 0;
  int64_t divergences = 0, carried = 0;
};

// One whole run as the command makes it: load, inputs, attributes, rows.
RunFigures run_once(const BenchTable &t, const std::string &lengths_path, const std::string &areas_path,
                    int workers, const std::string &out_path, bool positioned) {
  RunFigures f;
  reset_peak_rss();
  const auto begin = Clock::now();
  auto mark = begin;
  FlowRecords records;
  LoadStats stats;
  LoadOptions load;
  load.id_width = 64;
  load.workers = workers;
  load_flow_records(t.flow_path, load, records, stats);
  Network net;
  NetworkParts parts;
  parts.index = true;
  build_network(records, 64, workers, parts, net);
  f.load = since(mark);
  f.peak_load_mib = status_kib("VmHWM") / 1024;
  TextBytes text;
  ReachValues lengths, areas;
  // As the command reads its tables: each whole, in pieces on the threads.
  auto read_timed = [&](const std::string &path) {
    const auto before = Clock::now();
    int error = 0;
    const bool ok = read_text_bytes(path, text, error, workers) == LoadStatus::kLoaded;
    f.inputs_read += std::chrono::duration<double>(Clock::now() - before).count();
    return ok;
  };
  if (!read_timed(lengths_path) || !read_reach_values(text.bytes.get(), text.size, net, "length", lengths, workers))
    std::fprintf(stderr, "lengths: %s\n", lengths.error.c_str());
  if (!read_timed(areas_path) || !read_reach_values(text.bytes.get(), text.size, net, "area", areas, workers))
    std::fprintf(stderr, "areas: %s\n", areas.error.c_str());
  text = {};
  f.inputs = since(mark);
  f.peak_inputs_mib = status_kib("VmHWM") / 1024;
  AttributeInputs in;
  in.length = lengths.value.data();
  in.area = areas.value.data();
  in.workers = workers;
  NetworkAttributes a;
  compute_attributes(net, in, a);
  f.stages = a.times;
  f.divergences = a.divergences;
  f.carried = a.open_carried;
  f.peak_attributes_mib = status_kib("VmHWM") / 1024;
  mark = Clock::now();
  // The file's writes as the command makes them: the header in turn, then
  // the blocks one after another, or each at its place from the threads
  // (then `write_out` sums the threads' times in them).
  RawFile out;
  std::atomic<int64_t> out_ns{0};
  uint64_t header = 0;
  if (const int e = raw_open_write(out_path, out)) std::fprintf(stderr, "%s: %s\n", out_path.c_str(), system_error_text(e));
  const auto timed = [&](auto write) {
    const auto before = Clock::now();
    if (const int e = write()) std::fprintf(stderr, "%s: %s\n", out_path.c_str(), system_error_text(e));
    out_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - before).count();
  };
  const auto write = [&](const char *bytes, size_t n) {
    timed([&] { return raw_write_all(out, bytes, n); });
    header += n;
  };
  const auto write_at = [&](const char *bytes, size_t n, uint64_t offset) {
    timed([&] { return raw_write_all_at(out, bytes, n, static_cast<int64_t>(header + offset)); });
  };
  if (positioned) write_attribute_rows(net, a, workers, write, {}, write_at);
  else write_attribute_rows(net, a, workers, write);
  raw_close(out);
  f.write_out = static_cast<double>(out_ns.load()) / 1e9;
  f.write = since(mark);
  f.total = std::chrono::duration<double>(Clock::now() - begin).count();
  f.peak_mib = status_kib("VmHWM") / 1024;
  return f;
}

void print_run(const char *what, const RunFigures &f) {
  const AttributeTimes &s = f.stages;
  std::printf("%-10s load %.3f  inputs %.3f (files %.3f)  links %.3f  order %.3f  number %.3f  unions %.3f  "
              "stream %.3f  main %.3f  write %.3f (file %.3f)  = %.3f s, peak %lld MiB\n",
              what, f.load, f.inputs, f.inputs_read, s.links, s.order, s.number, s.unions, s.stream, s.main, f.write,
              f.write_out, f.total, static_cast<long long>(f.peak_mib));
  std::printf("%-10s peak after load %lld MiB, inputs %lld MiB, attributes %lld MiB, rows %lld MiB\n", "",
              static_cast<long long>(f.peak_load_mib), static_cast<long long>(f.peak_inputs_mib),
              static_cast<long long>(f.peak_attributes_mib), static_cast<long long>(f.peak_mib));
}

// Splits a CSV line into its fields.
void fields(const std::string &line, std::vector<std::string> &out) {
  out.clear();
  size_t at = 0;
  for (;;) {
    const size_t comma = line.find(',', at);
    out.push_back(line.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) return;
    at = comma + 1;
  }
}

bool same_number(const std::string &a, const std::string &b) {
  if (a == b) return true;
  if (a.empty() || b.empty()) return false;
  const double x = std::strtod(a.c_str(), nullptr), y = std::strtod(b.c_str(), nullptr);
  return std::fabs(x - y) <= 1e-9 * std::max(std::fabs(x), std::fabs(y));
}

// Row by row, field by field; pandas writes floats that hold integers as
// "3.0", hence numbers compared as numbers. Returns the rows that differ.
int64_t compare_outputs(const std::string &ours, const std::string &theirs) {
  std::ifstream a(ours), b(theirs);
  std::string la, lb;
  std::vector<std::string> fa, fb;
  std::getline(a, la);
  std::getline(b, lb);
  std::vector<int64_t> column_differs(11, 0);
  int64_t rows = 0, differing = 0;
  while (true) {
    const bool ga = static_cast<bool>(std::getline(a, la)), gb = static_cast<bool>(std::getline(b, lb));
    if (!ga || !gb) {
      if (ga != gb) {
        std::printf("compare: the outputs hold different numbers of rows\n");
        ++differing;
      }
      break;
    }
    ++rows;
    fields(la, fa);
    fields(lb, fb);
    bool differs = fa.size() != fb.size();
    for (size_t c = 0; !differs && c < fa.size(); ++c)
      if (!same_number(fa[c], fb[c])) {
        ++column_differs[c];
        differs = true;
        if (differing < 5) std::printf("compare: row %lld field %zu: %s against %s\n",
                                       static_cast<long long>(rows), c + 1, la.c_str(), lb.c_str());
      }
    differing += differs;
  }
  std::printf("compare: %lld rows, %lld differ\n", static_cast<long long>(rows), static_cast<long long>(differing));
  return differing;
}

}  // namespace

int main(int argc, char **argv) {
  // --threads and --peer are ours; the rest goes to the shared parser.
  int threads = 8;
  bool single = true, positioned = false;
  std::string peer = "../shared/peer/peer_attrs.py";
  std::vector<char *> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) threads = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--peer") == 0 && i + 1 < argc) peer = argv[++i];
    else if (std::strcmp(argv[i], "--no-single") == 0) single = false;
    else if (std::strcmp(argv[i], "--write-at") == 0) positioned = true;
    else rest.push_back(argv[i]);
  }
  ProcessBenchArgs args;
  args.options.links = 3000000;
  if (!parse_process_bench_args(static_cast<int>(rest.size()), rest.data(), "--unused", kUsage, args)) return 64;
  BenchTable t;
  if (!open_bench_table("marvot-bench-attributes", args, t)) return 1;
  const std::string beside = t.data_dir + t.name;
  const std::string lengths = beside + "attr-lengths.csv", areas = beside + "attr-areas.csv";
  {
    FlowRecords records;
    LoadStats stats;
    LoadOptions load;
    load.id_width = 64;
    load.workers = threads;
    load_flow_records(t.flow_path, load, records, stats);
    Network net;
    build_network(records, 64, threads, NetworkParts{}, net);
    // Seeded, so files from an earlier run are the same: written once.
    std::FILE *l = std::fopen(lengths.c_str(), "rb"), *a = std::fopen(areas.c_str(), "rb");
    if (l == nullptr || a == nullptr) write_inputs(net, lengths, areas);
    if (l != nullptr) std::fclose(l);
    if (a != nullptr) std::fclose(a);
    std::printf("table %s: %lld links, %u reaches; %d threads of %d\n", t.flow_path.c_str(),
                static_cast<long long>(net.links), net.reaches, threads, worker_count());
  }
  RunFigures one;
  if (single) {
    one = run_once(t, lengths, areas, 1, beside + "attr-ours-1.csv", positioned);
    print_run("1 thread", one);
  }
  const RunFigures all = run_once(t, lengths, areas, threads, beside + "attr-ours.csv", positioned);
  char what[32];
  std::snprintf(what, sizeof what, "%d threads", threads);
  print_run(what, all);
  std::printf("divergences %lld, open divergences carried %lld (%.3f a reach)\n",
              static_cast<long long>(all.divergences), static_cast<long long>(all.carried),
              static_cast<double>(all.carried) / static_cast<double>(std::max<int64_t>(1, t.summary.reaches)));
  if (single && compare_outputs(beside + "attr-ours-1.csv", beside + "attr-ours.csv") != 0) return 1;
  if (peer == "none") return 0;
  const std::string command = "/usr/bin/time -f 'peer peak %M KiB' /usr/bin/python3 " + peer + " --table " +
                              t.flow_path + " --lengths " + lengths + " --areas " + areas + " --out " + beside +
                              "attr-peer.csv";
  auto mark = Clock::now();
  const int status = std::system(command.c_str());
  const double peer_seconds = since(mark);
  if (status != 0) {
    std::printf("peer failed: %d\n", status);
    return 1;
  }
  std::printf("peer %.3f s: %.1fx our %d-thread run", peer_seconds, peer_seconds / all.total, threads);
  if (single) std::printf(", %.1fx our 1-thread run", peer_seconds / one.total);
  std::printf("\n");
  return compare_outputs(beside + "attr-ours.csv", beside + "attr-peer.csv") == 0 ? 0 : 1;
}
