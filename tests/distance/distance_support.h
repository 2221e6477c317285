// Networks for the distance tests, built from flow text as the loader reads it.
#ifndef MARVOT_TESTS_DISTANCE_DISTANCE_SUPPORT_H_
#define MARVOT_TESTS_DISTANCE_DISTANCE_SUPPORT_H_

#include <string>

#include "core/network.h"
#include "test_network.h"

// A 64-bit network with both runs and the lookup of ids, from the rows of a
// flow table (the header is added).
inline void build_from_rows(const std::string &rows, Network &net) {
  build_test_network("from_id,to_id,branch_level,flow_code\r\n" + rows, net);
}

#endif  // MARVOT_TESTS_DISTANCE_DISTANCE_SUPPORT_H_
