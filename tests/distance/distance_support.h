// Networks for the distance tests, built from flow text as the loader reads it.
#ifndef MARVOT_TESTS_DISTANCE_DISTANCE_SUPPORT_H_
#define MARVOT_TESTS_DISTANCE_DISTANCE_SUPPORT_H_

#include <string>

#include "core/network.h"

// A 64-bit network with both runs and the lookup of ids, from the rows of a
// flow table (the header is added).
inline void build_from_rows(const std::string &rows, Network &net) {
  const std::string text = "from_id,to_id,branch_level,flow_code\r\n" + rows;
  LoadOptions options;
  options.id_width = 64;
  FlowRecords records;
  LoadStats stats;
  parse_flow_text(text.data(), text.size(), options, records, stats);
  NetworkParts parts;
  parts.index = true;
  build_network(records, 64, 1, parts, net);
}

#endif  // MARVOT_TESTS_DISTANCE_DISTANCE_SUPPORT_H_
