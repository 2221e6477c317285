// The flow table: loading dflow.txt, ordering it for the walks, and the
// searches over it.
#ifndef MARVOT_FLOW_FLOW_H_
#define MARVOT_FLOW_FLOW_H_

#include <cstdint>
#include <vector>

#include "core/network.h"
#include "core/run_state.h"

// One link of the network. The field order is the record's, not the file's:
// the file gives branch_level before flow_code. The ids are as loaded, with
// 32 or 64 bits; a 32-bit id stands sign-extended.
struct FlowRecord {
  int64_t from_id;
  int64_t to_id;
  int32_t flow_code;
  int32_t branch_level;
  int32_t ordinal;  // position in load order, counted from 0
};

// Maps a reach to the index of the first record of its run in one ordering.
// Open addressing over {key, first}; a slot whose first is -1 is empty, so
// every key, 0 and negative ones included, can be stored.
struct RunIndex {
  struct Slot {
    int64_t key;
    int32_t first;
  };
  std::vector<Slot> slots;  // size is a power of two, or 0 when not built
  uint32_t shift = 64;      // 64 - log2(slots.size())
  uint32_t seed = 0;        // of the hash, drawn when built
};

// The records in ascending signed order of one key, load order within a run.
struct FlowOrdering {
  std::vector<FlowRecord> records;  // empty when the call needs no such order
  RunIndex runs;
};

// The call's table of links. `records` holds the load order; once the walks'
// orderings are built from it, it is released unless no walk needs an order.
struct FlowTable {
  std::vector<FlowRecord> records;
  int32_t last_index = -1;  // number of records less 1, in every ordering
  FlowOrdering by_from;     // built when N01 or N04 runs
  FlowOrdering by_to;       // built when N02 or N03 runs
};

// The load stage: logs, loads dflow.txt under the data prefix and builds
// the call's network with the runs its walks need. Returns only when the
// table holds at least one record; otherwise it logs why, closes the
// message file and ends the process with status 1. A read error, or no
// memory or descriptor to open the table, logs why and throws CallStopped.
void Read_all(RunState &state);

// Links whose ends a reader numbered already: by rows of a table of the
// reaches' ids, each id standing once (as the network reads ids).
struct RowLinks {
  const int64_t *ids = nullptr;       // row r is reach ids[r], never 0
  size_t rows = 0;
  const uint32_t *from_row = nullptr;  // per record: its from-reach's row + 1, 0 for reach 0
  const uint32_t *to_row = nullptr;    // per record: its to-reach's row + 1, 0 for reach 0
};

// build_network for records whose ends `rows` numbers: the same network,
// the dense numbers found from the rows with no lookup of ids (the lookup,
// where asked, is the one of wide ids). `records`, fewer than 2^31, is
// consumed (its ids are not read). Throws std::bad_alloc.
void build_network_from_rows(FlowRecords &records, const RowLinks &rows, int id_width,
                             WorkerCrew &crew, const NetworkParts &parts, Network &net);

// Parses one data line into a record's four file fields, ids modulo
// 2^id_width (32, as a call reads them, or 64). Returns the number of
// non-empty fields found, at most 4; 0 also for a line of white space.
int parse_flow_line(const char *text, size_t size, FlowRecord &record, int id_width = 32);

// The sorted table of the check command, from loaded records: their load
// order, each with its ordinal.
void flow_table_of(const FlowRecords &records, FlowTable &table);

// Builds the orderings asked for from table.records, each a stable order of
// the load order; releases table.records when `keep_load_order` is false and
// an ordering was built.
void sort_flow_table(FlowTable &table, bool by_from, bool by_to,
                     bool keep_load_order);

// Index of the first record whose from_id is `reach` in table.by_from; -1
// when the reach is 0 or no record has it.
int32_t first_by_from(const FlowTable &table, int64_t reach);

// Index of the first record whose to_id is `reach` in table.by_to; -1 when
// the reach is 0 or no record has it.
int32_t first_by_to(const FlowTable &table, int64_t reach);

// Index in table.by_from of the link that the N01 walk follows out of
// `reach`; -1 only when the reach is 0 or no link leaves it.
int32_t next_downstream_main(const FlowTable &table, int64_t reach);

// Index in table.by_to of the link that the N02 walk follows into `reach`;
// -1 when the reach is 0, no link enters it, or none of its run qualifies.
int32_t next_upstream_main(const FlowTable &table, int64_t reach);

// Builds `index` over `records`, which are in ascending order of the key
// that `key_of_to` names; key 0 is left out.
void build_run_index(RunIndex &index, const std::vector<FlowRecord> &records,
                     bool key_of_to);

// Index of the first record of the run of `key`; -1 when not indexed.
int32_t find_run(const RunIndex &index, int64_t key);

#endif  // MARVOT_FLOW_FLOW_H_
