// Numbering the reaches of loaded records. Internal to src/flow.
#ifndef MARVOT_FLOW_NUMBERING_H_
#define MARVOT_FLOW_NUMBERING_H_

#include "core/network.h"

// Gives every id that `records` names a dense number (reach 0 always 0), in
// the order of first appearance; fills net.ids, net.slots and net.reaches,
// and writes each link's dense numbers over its from_id and to_id. Hashes
// with net.hash_seed, which must be drawn first.
// With `keep_lookup`, a network of 32-bit ids keeps the numbering's table
// as its lookup of ids (net.id_words); others are left without one.
void number_reaches(FlowRecords &records, WorkerCrew &crew, bool keep_lookup, Network &net);

// From this many threads on, the threads number together; below it one
// thread numbers as it goes, which costs one pass where theirs cost four.
constexpr int kSharedNumberingWorkers = 4;

// number_reaches for a network of 32-bit ids, with a table of `size` slots
// to begin with (grown as the ids need).
void number_narrow_reaches(FlowRecords &records, size_t size, WorkerCrew &crew, bool keep_lookup,
                           Network &net);

// The dense number of `id` in net.id_words, or kNoReach; `id` is not 0.
Reach find_narrow_reach(const Network &net, int64_t id);

#endif  // MARVOT_FLOW_NUMBERING_H_
