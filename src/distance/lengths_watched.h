// Reading a lengths table under a cancel watch: the program interface's
// reads, which an interrupt of their network stops.
#ifndef MARVOT_DISTANCE_LENGTHS_WATCHED_H_
#define MARVOT_DISTANCE_LENGTHS_WATCHED_H_

#include <cstddef>
#include <string>

#include "base/cancel.h"
#include "distance/distance.h"

// read_reach_lengths that throws Cancelled within kCancelLookEvery lines
// once `cancel` is interrupted.
bool read_reach_lengths(const char *text, size_t size, const Network &net,
                        const LengthRules &rules, ReachLengths &lengths,
                        const CancelWatch &cancel);

// load_reach_lengths that throws Cancelled as above.
bool load_reach_lengths(const std::string &path, const Network &net, const LengthRules &rules,
                        ReachLengths &lengths, const CancelWatch &cancel);

#endif  // MARVOT_DISTANCE_LENGTHS_WATCHED_H_
