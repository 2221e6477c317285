// Generated river networks for the benchmarks: flow tables in the format of
// dflow.txt, made of many dendritic basins of heavy-tailed size with braids.
#ifndef MARVOT_BENCH_GENERATED_NETWORK_H_
#define MARVOT_BENCH_GENERATED_NETWORK_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What to generate. Every choice is drawn from a generator seeded by `seed`,
// so the same options always give the same table, byte for byte.
struct NetworkOptions {
  int64_t links = 1000000;          // links in the whole table, exactly
  uint64_t seed = 1;
  int64_t big_basin_reaches = -1;   // reaches of the largest basin; -1: links / 3
  double braid_fraction = 0.015;    // share of reaches that diverge and rejoin
  // Share of the tree's growth steps that add a reach between junctions
  // rather than a junction and a headwater: higher values give longer main
  // stems (a chain in the limit).
  double chain_share = 0.4;
  bool braided_everywhere = false;  // every reach of every basin braids
  bool negative_ids = false;        // ids drawn from the whole 32-bit range
};

// One link, fields in the file's column order.
struct NetworkLink {
  int32_t from_id;
  int32_t to_id;
  int32_t branch_level;
  int32_t flow_code;
};

// What a benchmark needs to know about a generated table.
struct NetworkSummary {
  int64_t links = 0;
  int64_t reaches = 0;
  int64_t basins = 0;
  int64_t divergences = 0;    // reaches that two 709 or 714 links leave
  int64_t links_714 = 0;
  int64_t links_other = 0;    // links of a code other than 709 and 714
  int64_t big_basin_reaches = 0;
  int64_t big_basin_links = 0;
  int32_t outlet = 0;         // the largest basin's outlet
  int32_t headwater = 0;      // its headwater farthest from the outlet
  int64_t headwater_depth = 0;  // reaches from that headwater to the outlet
  // Reaches that 709 and 714 links lead from to the outlet, the outlet
  // included: what N03 from the outlet outputs when its budget holds.
  int64_t outlet_upstream = 0;
};

struct GeneratedNetwork {
  std::vector<NetworkLink> links;  // in shuffled order, as written
  NetworkSummary summary;
};

// Builds the network that `options` describe. Returns false with `error`
// set when the options cannot be met.
bool generate_network(const NetworkOptions &options, GeneratedNetwork &network,
                      std::string &error);

// Writes the header line and one line per link, CR LF line ends. Returns
// false when the file cannot be written.
bool write_flow_file(const std::string &path,
                     const std::vector<NetworkLink> &links);

// Writes the summary as key=value lines, the form read_summary takes back.
void write_summary(std::FILE *out, const NetworkSummary &summary);

// Reads a summary written by write_summary. Returns false when the file
// cannot be read or lacks the outlet or the headwater.
bool read_summary(const std::string &path, NetworkSummary &summary);

#endif  // MARVOT_BENCH_GENERATED_NETWORK_H_
