// The network's build once its reaches are numbered. Internal to src/flow.
#ifndef MARVOT_FLOW_NUMBERED_NETWORK_H_
#define MARVOT_FLOW_NUMBERED_NETWORK_H_

#include "core/network.h"

// Makes `net` a network of `records` at `id_width` bits with nothing built
// yet: its thread count from `crew` and its hash seed drawn.
void start_network(const FlowRecords &records, int id_width, const WorkerCrew &crew, Network &net);

// Builds the parts asked for from records whose ends are dense numbers,
// with net.ids, net.slots, net.reaches and net.hash_seed set; consumes
// `records`. `number_seconds` is what the numbering took, for parts.times.
void build_numbered_network(FlowRecords &records, WorkerCrew &crew, const NetworkParts &parts,
                            double number_seconds, Network &net);

#endif  // MARVOT_FLOW_NUMBERED_NETWORK_H_
