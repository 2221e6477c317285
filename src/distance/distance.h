// Distances over a network: the lengths of its reaches, read from a table
// beside the flow table, and the least totals over the followed links
// (709 and 714) from a start, or from a set of targets to many starts.
#ifndef MARVOT_DISTANCE_DISTANCE_H_
#define MARVOT_DISTANCE_DISTANCE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel.h"
#include "core/network.h"
#include "navigation/navigation.h"

// ---- Tables of one value per reach ("reach_id,NAME" rows)

// `s` without blanks (space, tab, CR) at either end.
std::string_view trimmed_field(std::string_view s);

// A row's id as the flow table reads one: one optional sign, then digits of
// any count, modulo 2^64, so that a row names the reach its link names.
// Only digits may follow the sign: a row's id is one id, not a field to
// cut. False for anything else.
bool read_row_id(std::string_view s, int64_t &id);

// ---- Lengths

// What the lengths table gave: one length per dense reach (reach 0 has 0).
struct ReachLengths {
  std::vector<double> length;  // net.slots entries
  int64_t unknown_ids = 0;     // rows whose id is no reach of the network
  int64_t first_unknown_line = 0;  // the line of the first of them, 0 for none
  int64_t first_unknown_id = 0;
  int64_t zeroed = 0;          // reaches given 0 under the lenient rule
  std::vector<std::string> warnings;  // one per zeroed reach, the first kLengthWarningsKept
  std::string error;           // empty when the table is good
};

// How many warnings a read keeps as text; the rest are only counted.
constexpr size_t kLengthWarningsKept = 100;

// How a lengths table is read.
struct LengthRules {
  // A reach with no length, a negative length or a non-number: false for an
  // error, true for a length of 0 and a warning.
  bool missing_as_zero = false;
};

// Reads `size` bytes of a lengths table, "reach_id,length" with that header
// line, for the reaches of `net`. Ids are read as signed 64-bit and taken
// as the network reads ids (modulo 2^32 for a 32-bit network). Blank lines
// are passed over. Returns true when the table is usable; false with
// `lengths.error` set to the one error found first, with its line number.
// Throws std::bad_alloc.
bool read_reach_lengths(const char *text, size_t size, const Network &net,
                        const LengthRules &rules, ReachLengths &lengths);

// The same over the file at `path`. A file that cannot be opened or read is
// an error too ("cannot open the lengths table PATH", "cannot read ...").
bool load_reach_lengths(const std::string &path, const Network &net, const LengthRules &rules,
                        ReachLengths &lengths);

// ---- Distances

// Which way a distance runs.
enum class Direction : uint8_t { kUp, kDown };

// A reach and its distance.
struct ReachDistance {
  Reach reach;
  double distance;
};

// Which reaches exactly one followed link arrives at, each way: a walk
// settles such a reach at its first offer, which is its only one, without
// looking at its best or its links the other way. Built once for a network
// that many distance walks read; empty (not built) when the network lacks
// the runs of either way.
struct ArrivalBits {
  std::vector<uint64_t> up;    // a bit per reach, walking up: one link of its run down is followed
  std::vector<uint64_t> down;  // walking down: one link of its run up is followed
};

// Finds the arrival bits of `net` on `workers` threads. Throws std::bad_alloc.
void build_arrival_bits(const Network &net, int workers, ArrivalBits &bits);

// The scratch of distance walks over one network: sized to it once, and
// cleared after each walk at the cost of what the walk touched. One state
// serves one walk at a time.
struct DistanceState {
  std::vector<double> best;        // per reach; not a number when not reached
  std::vector<uint64_t> settled;   // a bit per reach: its distance is final and its links followed
  std::vector<Reach> touched;      // reaches whose best was set
  struct Entry {
    double distance;
    Reach reach;
  };
  std::vector<Entry> ahead;        // reached by a first offer, at its distance, not yet looked at
  std::vector<Entry> heap;
  std::vector<Entry> offers;        // made to reaches of several arriving links, for their bests
  std::vector<uint32_t> waiting;  // per reach of several arriving links reached: its links yet to offer
  std::vector<Reach> ready;       // reaches of several arriving links that every link has offered to
  struct Ranked {
    uint32_t rank;  // the distance's place in the walk's range of distances
    Reach reach;
    double distance;
  };
  std::vector<Ranked> ranked, ranked_other;  // the walk's reaches, as they are put in order
  std::vector<uint32_t> bucket;              // where each digit's reaches go, piece by piece
  std::vector<ReachDistance> found;   // of distances_from_id
};

// Every reach whose distance from `start` is at most `max_distance`, in
// order of distance, ties by id ascending: the start first at 0. A link
// costs the length of the reach that the walk leaves (1 each when `length`
// is null); only 709 and 714 links are followed, never into or out of
// reach 0. The first reach past the limit is not included. Throws
// Cancelled, with `state` fit for the next walk, when `cancel` is
// interrupted. `arrivals`, the network's when built, only speeds the walk.
void reaches_within(const Network &net, const double *length, Reach start, Direction direction,
                    double max_distance, DistanceState &state, std::vector<ReachDistance> &out,
                    const CancelWatch &cancel = CancelWatch{}, const ArrivalBits *arrivals = nullptr);

// What a caller asks by id: the reaches within `max_distance` of the reach
// with id `start` (read as the network reads ids), as ids and distances in
// the order of reaches_within. A start that no link names gives itself at
// 0, as a navigation does; start 0 gives nothing. Throws Cancelled as
// reaches_within does.
void distances_from_id(const Network &net, const double *length, int64_t start,
                       Direction direction, double max_distance, DistanceState &state,
                       std::vector<int64_t> &ids, std::vector<double> &distances,
                       const CancelWatch &cancel = CancelWatch{}, const ArrivalBits *arrivals = nullptr);

// The k nearest targets of every start.
struct NearestQuery {
  Direction direction = Direction::kDown;  // where a start looks for its targets
  double max_distance = 0;                 // +infinity for no limit
  uint32_t k = 1;
  int workers = 0;  // threads for finding the starts and writing the answers; 0 for the network's own
  CancelWatch cancel;  // the pass throws Cancelled once it is interrupted
  const ChainLayout *chains = nullptr;  // the network's, when built: the sums from the starts read along it
  const ArrivalBits *arrivals = nullptr;  // the network's, when built: the pass reads them
};

// The answers: the targets of start s are target[offset[s]] to
// target[offset[s + 1] - 1], nearest first, ties by id ascending.
struct NearestAnswers {
  std::vector<int64_t> offset;  // starts + 1
  std::vector<int64_t> target;  // target ids
  std::vector<double> distance;
};

// Answers every start of `starts` (ids) with its nearest targets of
// `targets` (ids) in one pass from the targets over the reversed links. A
// start that is a target is its own nearest, at 0, whether or not the
// network holds it; start 0 and target 0 are no reach. Throws
// std::bad_alloc.
void nearest_targets(const Network &net, const double *length, const int64_t *starts,
                     size_t start_count, const int64_t *targets, size_t target_count,
                     const NearestQuery &query, NearestAnswers &answers);

#endif  // MARVOT_DISTANCE_DISTANCE_H_
