// The network: one immutable in-memory form of a loaded flow table, built by
// one loader and read by every caller (the call, batch, check, the program
// interface). Reaches are numbered densely; ids are labels, read at the
// start of a walk and written at its output.
#ifndef MARVOT_CORE_NETWORK_H_
#define MARVOT_CORE_NETWORK_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "base/walks.h"

// A dense reach number. 0 is always reach id 0, which is no reach: its runs
// are empty, so no walk ever follows a link out of it or into it.
using Reach = uint32_t;
constexpr Reach kNoReach = 0xFFFFFFFFu;

// The flow codes that the walks follow.
constexpr int32_t kFlowCodeNetwork = 709;
constexpr int32_t kFlowCodeConnector = 714;

// What a walk makes of a link. A main-kind link (714 at any level, or 709 on
// the main path, level 0) can be followed at once; a branch (709 at any
// other level) is queued; other codes are examined and passed over.
enum LinkKind : uint8_t { kOtherLink = 0, kMainLink = 1, kBranchLink = 2 };

inline LinkKind link_kind(int32_t flow_code, int32_t branch_level) {
  if (flow_code == kFlowCodeConnector) return kMainLink;
  if (flow_code == kFlowCodeNetwork) return branch_level == 0 ? kMainLink : kBranchLink;
  return kOtherLink;
}

// The links as the file gives them, in load order.
struct FlowRecords {
  std::unique_ptr<int64_t[]> from_id;
  std::unique_ptr<int64_t[]> to_id;
  std::unique_ptr<int32_t[]> branch_level;
  std::unique_ptr<int32_t[]> flow_code;
  int64_t count = 0;
};

// How a load went.
enum class LoadStatus {
  kLoaded,      // the table is read (it may hold no record)
  kNotOpened,   // the file cannot be opened, or is a directory (stats.error tells why)
  kReadFailed,  // a read failed part-way: the table is not whole (stats.error tells why)
};

// What a load is asked to do, and what it found besides the records.
struct LoadOptions {
  int id_width = 32;          // 32: ids modulo 2^32, as a call reads them; 64: modulo 2^64
  int workers = 1;            // threads that may read and parse
  bool keep_line_numbers = false;   // the file line of every skipped line and every record
  bool keep_skipped_lines = false;  // the file line of every skipped line alone
  size_t window_bytes = 0;    // the most of the file held at once; 0 for 64 MB
  WorkerCrew *crew = nullptr;  // when given, the threads that read and parse: `workers` is then its count
};

struct LoadStats {
  int32_t skipped = 0;                 // data lines with fewer than four fields (stops at INT32_MAX)
  std::vector<int64_t> skipped_lines;  // their file lines, when kept
  std::vector<int64_t> record_lines;   // file line of each record, when kept
  double read_seconds = 0;             // of the load, the time spent reading
  int error = 0;                       // the system's reason when not opened or not read in full
};

// Reads the flow table at `path` into `records`: line 1 is the header,
// blank lines are passed over, lines with fewer than four fields are
// counted (added to what `stats` holds); CR LF reads as LF and a 0x1A byte
// ends the file. Throws std::bad_alloc when storage cannot be obtained.
LoadStatus load_flow_records(const std::string &path, const LoadOptions &options,
                             FlowRecords &records, LoadStats &stats);

// The same rules over text in memory.
void parse_flow_text(const char *text, size_t size, const LoadOptions &options,
                     FlowRecords &records, LoadStats &stats);

// The head of a reach's run: how many links it holds and the first two
// inline, so that a walk stepping from reach to reach meets one cache line
// a reach, and the reach two main-kind steps on, so that the step after
// next starts loading before the next one is taken. The kinds of links 0
// and 1 stand in the top bits of `count`; a longer run goes on at
// begin[r] + 2.
struct RunHead {
  uint32_t count;
  Reach far[2];
  Reach after;  // the far end of the first main-kind link of the far end of this run's first one, or 0
};
constexpr int kKindShift0 = 28;
constexpr int kKindShift1 = 30;
constexpr uint32_t kCountMask = (1u << kKindShift0) - 1;

// The links of every reach in one direction, as compressed rows: the links
// of reach r are far[begin[r]] to far[begin[r + 1] - 1], in load order.
struct LinkRuns {
  std::unique_ptr<uint32_t[]> begin;  // slots + 2 entries
  std::unique_ptr<Reach[]> far;       // the reach at the link's other end
  std::unique_ptr<uint8_t[]> kind;    // LinkKind
  std::unique_ptr<Reach[]> main;      // per reach: where its mainstem walk goes, or kNoReach; none when not built
  std::unique_ptr<RunHead[]> heads;   // slots + 1 entries
};

struct Network {
  int id_width = 32;
  int workers = 1;          // threads it was built with: its walks' default
  uint32_t hash_seed = 0;   // of the lookup and the numbering, drawn as it is built
  int64_t links = 0;        // records loaded
  uint32_t reaches = 0;     // distinct ids, reach 0 counted only when some link names it
  uint32_t slots = 0;       // dense numbers in use, 0 included: ids[0] is 0
  std::unique_ptr<int64_t[]> ids;  // dense number to id
  LinkRuns down;  // by from_id: far is to_id; main is the N01 choice
  LinkRuns up;    // by to_id: far is from_id; main is the N02 choice
  // id to dense number, for finding starts: open addressing over dense
  // numbers, 0 for a vacant slot (reach 0 is found without it).
  std::unique_ptr<uint32_t[]> index;
  uint32_t index_shift = 32;
  bool has_index = false;
  // For 32-bit ids the numbering's own table is the lookup instead: one
  // word a slot, the id below and its dense number above, 0 for vacant.
  std::unique_ptr<uint64_t[]> id_words;
  size_t id_word_count = 0;
  uint32_t id_word_dense = 0xFFFFFFFFu;  // the bits of a word's high half that hold the number
};

// Seconds that the stages of a build took.
struct BuildTimes {
  double number = 0;  // numbering the reaches
  double runs = 0;    // both link runs and their mainstem choices
  double index = 0;   // the lookup of ids
};

// What a network is built with: a call builds only the runs its walks
// read, and finds its one start without the lookup.
struct NetworkParts {
  bool down = true;    // runs by from_id: N01 and N04
  bool up = true;      // runs by to_id: N02 and N03
  bool index = false;  // the lookup of ids, for many starts
  bool mainstems = true;  // each reach's mainstem choice, for N01 and N02
  BuildTimes *times = nullptr;  // when given, what each stage took
};

// The parts that the walks of `walks` read: the runs they follow, the
// mainstem choices where a walk follows one link a reach; no lookup.
inline NetworkParts parts_for_walks(WalkSet walks) {
  NetworkParts parts;
  parts.down = parts.up = parts.mainstems = false;
  for (const WalkKind &w : kWalks) {
    if ((walks & w.bit) == 0) continue;
    parts.down = parts.down || w.reads_down;
    parts.up = parts.up || w.reads_up;
    parts.mainstems = parts.mainstems || w.mainstems;
  }
  return parts;
}

// Numbers the reaches of `records` and builds the parts asked for. Runs
// not built are left without storage, and walks read them as empty: no
// reach has a link in that direction.
// `records` is consumed. Throws std::bad_alloc.
void build_network(FlowRecords &records, int id_width, int workers, const NetworkParts &parts,
                   Network &net);

// build_network on the threads of a crew that the caller keeps, such as
// the one that loaded the records.
void build_network(FlowRecords &records, int id_width, WorkerCrew &crew, const NetworkParts &parts,
                   Network &net);

// The dense number of `id`, or kNoReach when no link names it.
Reach find_reach(const Network &net, int64_t id);

// The id as the network reads ids: modulo 2^32 for a 32-bit network.
inline int64_t network_id(const Network &net, int64_t id) {
  if (net.id_width == 32) return static_cast<int32_t>(static_cast<uint32_t>(id));
  return id;
}

// The id as a walk writes it: a call's ids are 32-bit.
inline int64_t reach_id(const Network &net, Reach r) { return net.ids[r]; }

// Link examinations a branching walk may make: 30 per record.
inline int64_t walk_budget(const Network &net) { return 30 * net.links; }

#endif  // MARVOT_CORE_NETWORK_H_
