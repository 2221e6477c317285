// Generated tables kept on disk between benchmark runs, one directory each.
#ifndef MARVOT_BENCH_BENCH_TABLES_H_
#define MARVOT_BENCH_BENCH_TABLES_H_

#include <cstdint>
#include <string>

#include "generated_network.h"

// A generated table: `data_dir`/`name`/dflow.txt with summary.txt beside it.
struct BenchTable {
  std::string data_dir;  // ends in '/'; serves as a request's message directory
  std::string name;      // ends in '/'; serves as a request's ViewName
  std::string flow_path;
  int64_t file_bytes = 0;
  NetworkSummary summary;
};

// The directory name that `options` give: every option that changes the
// table is in it, with the generator's version.
std::string table_name(const NetworkOptions &options);

// Finds the table that `options` describe under `data_dir`, or generates it
// there first. Returns false with `error` set when it can be neither read
// nor written.
bool ensure_table(const std::string &data_dir, const NetworkOptions &options,
                  BenchTable &table, std::string &error);

// ensure_table in a child process, so that generating leaves no trace in
// this process's peak memory or open files.
bool ensure_table_apart(const std::string &data_dir, const NetworkOptions &options,
                        BenchTable &table, std::string &error);

// Parses a link count: digits with an optional suffix k (thousand) or M
// (million), "1.5M" too. Returns false for anything else or below 1.
bool parse_link_count(const char *text, int64_t &value);

// What the single-call programs take: --links N, --data-dir DIR and one
// option of their own, `own_option`, with a value.
struct ProcessBenchArgs {
  NetworkOptions options;
  std::string data_dir = "bench-data";
  const char *own_value = nullptr;  // the own option's value, when given
};

// Parses argv into `args` (whose options.links holds the default). Returns
// false, after printing `usage` to standard error, on anything else.
bool parse_process_bench_args(int argc, char **argv, const char *own_option,
                              const char *usage, ProcessBenchArgs &args);

// ensure_table_apart for `args`; on failure prints "`program`: why" to
// standard error and returns false.
bool open_bench_table(const char *program, const ProcessBenchArgs &args, BenchTable &table);

#endif  // MARVOT_BENCH_BENCH_TABLES_H_
