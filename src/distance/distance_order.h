// Putting a walk's reaches in the order its callers read them. Internal to
// src/distance.
#ifndef MARVOT_DISTANCE_DISTANCE_ORDER_H_
#define MARVOT_DISTANCE_DISTANCE_ORDER_H_

#include <vector>

#include "distance/distance.h"

// Orders `found` by distance, ties by id ascending, using the scratch of
// `state` and up to `workers` threads. No distance may be a NaN.
void order_by_distance(const Network &net, std::vector<ReachDistance> &found, DistanceState &state,
                       int workers);

#endif  // MARVOT_DISTANCE_DISTANCE_ORDER_H_
