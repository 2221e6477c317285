// A network for the tests that call the library's passes directly, built
// from flow-table text as the loader reads it.
#ifndef MARVOT_TESTS_SUPPORT_TEST_NETWORK_H_
#define MARVOT_TESTS_SUPPORT_TEST_NETWORK_H_

#include <string>

#include "core/network.h"

// A 64-bit network with both runs and the lookup of ids, from the whole
// text of a flow table (its header included), on one thread.
inline void build_test_network(const std::string &table, Network &net) {
  LoadOptions options;
  options.id_width = 64;
  FlowRecords records;
  LoadStats stats;
  parse_flow_text(table.data(), table.size(), options, records, stats);
  NetworkParts parts;
  parts.index = true;
  build_network(records, 64, 1, parts, net);
}

#endif  // MARVOT_TESTS_SUPPORT_TEST_NETWORK_H_
