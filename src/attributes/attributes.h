// The value-added attributes of a network, all in one set of passes: its
// topological numbering (hydroseq), the outlet and distance of every reach
// along its main path, level paths, the sums over every reach upstream
// (each counted once through braids and divergences) and stream order.
#ifndef MARVOT_ATTRIBUTES_ATTRIBUTES_H_
#define MARVOT_ATTRIBUTES_ATTRIBUTES_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "attributes/column.h"
#include "base/cancel.h"
#include "core/network.h"

// What a level path weighs, after the name, to choose which reach above
// continues it: the union arbolate sum, the arbolate sum routed down main
// links only (a minor branch starting again from its own length), or the
// caller's own weight.
enum class LevelPathWeight { kUnion, kRouted, kGiven };

// What the attributes are computed from besides the network.
struct AttributeInputs {
  const double *length = nullptr;  // per dense reach; null: every reach is 1 long
  const double *area = nullptr;    // per dense reach; null: no area columns
  int workers = 0;                 // threads; 0 for worker_count()
  LevelPathWeight weight = LevelPathWeight::kUnion;
  const double *given_weight = nullptr;  // per dense reach for kGiven; NaN: none, below every weight
  const uint32_t *name = nullptr;  // per dense reach, a number per name, 0 for none; null: no names
  // Columns to sum, each per dense reach, NaN where a value is missing.
  std::vector<const double *> accumulate;
  CancelWatch cancel;              // looked at between pieces of every pass
};

// Seconds that each stage took.
struct AttributeTimes {
  double links = 0;     // the followed links, once each, both ways
  double order = 0;     // the topological pass (and the loops, where there are any)
  double number = 0;    // the reaches by id, and hydroseq
  double unions = 0;    // the sums over every reach upstream
  double stream = 0;    // stream_calc and stream_order set out (the union pass finds them)
  double main = 0;      // main paths: terminal, pathlength, routed area, level paths
};

// Every attribute, one entry per dense reach (net.slots; entry 0, reach 0,
// is no reach and holds nothing of meaning).
struct NetworkAttributes {
  // Each column is as narrow as its values allow: a network of 32-bit dense
  // reaches has fewer than 2^32 reaches (hydroseq, counts), and a Strahler
  // number needs 2^(s - 1) headwaters (so no order above 33).
  std::vector<Reach> by_id;           // the reaches that 709 or 714 links name, by ascending id
  Column<uint32_t> hydroseq;          // 1.. in the order (links down to an outlet, id)
  Column<Reach> terminal;             // the end of the reach's main path
  Column<uint32_t> levelpath;         // the hydroseq of the level path's lowest reach
  Column<double> pathlength;          // along the main path to the terminal's downstream end
  Column<double> arbolate_sum;        // length of the reach and all reaches upstream
  Column<double> total_area;          // area of the same; empty without areas
  Column<double> routed_area;         // area routed down main links; empty without areas
  Column<uint8_t> stream_order;
  Column<uint8_t> stream_calc;
  Column<uint32_t> upstream_count;    // the reach and all reaches upstream
  // Per column of inputs.accumulate, per dense reach: the sum over the
  // reach and its union upstream, and the sum routed down main links (as
  // the routed area). A missing value adds 0; a sum that no value reached
  // is NaN.
  std::vector<std::vector<double>> accumulated_total, accumulated_routed;
  // The loops: groups of reaches each upstream of every other, by ascending
  // lowest id, each by ascending id. Their reaches are taken as one.
  std::vector<std::vector<int64_t>> loops;
  int64_t divergences = 0;    // reaches (loops taken as one) with two or more followed links down
  int64_t open_carried = 0;   // divergences carried reach to reach before their branches all met
  AttributeTimes times;
};

// Whether a 709 or 714 link names reach `r`: whether it is a reach of the
// river network, with a row of attributes.
bool named_by_followed(const Network &net, Reach r);

// Computes every attribute of `net`, which needs both runs. Follows 709 and
// 714 links between real reaches, each (from, to) pair once. Never loops:
// a loop's reaches are taken as one reach for the order and the sums.
// Throws std::bad_alloc, and Cancelled once `inputs.cancel` is interrupted.
void compute_attributes(const Network &net, const AttributeInputs &inputs, NetworkAttributes &out);

// The header of the attribute rows.
extern const char kAttributeHeader[];

// Appends the row of reach `r` ("reach_id,hydroseq,...,upstream_count\n")
// to `text`: numbers in their shortest exact form, area fields empty when
// there are no areas.
void append_attribute_row(const Network &net, const NetworkAttributes &a, Reach r, std::string &text);

// Appends the rows of a.by_id[first] to a.by_id[last - 1] to `text`, the
// same bytes as append_attribute_row one by one; with `sums`, each row
// also ends in its accumulated columns, as append_accumulated gives them.
void append_attribute_rows(const Network &net, const NetworkAttributes &a, size_t first, size_t last,
                           std::string &text, bool sums = false);

// Passes the header and then every row, by ascending id, to `write` in
// order: blocks of rows formatted on up to `workers` threads (0 for
// worker_count()) while one thread writes the blocks before them, so that
// `write` is called from one thread at a time. `accumulated`, when not
// empty, names the columns of a.accumulated_total (one name each): the
// header then ends in NAME_total,NAME_routed for each and every row in its
// sums. With `write_at`, the rows after the header go to it instead, each
// block at its offset from the end of the header and from several threads
// at once. The bytes do not depend on the thread count. Throws
// std::bad_alloc, and what `write` or `write_at` throws.
void write_attribute_rows(const Network &net, const NetworkAttributes &a, int workers,
                          const std::function<void(const char *, size_t)> &write,
                          const std::vector<std::string> &accumulated = {},
                          const std::function<void(const char *, size_t, uint64_t)> &write_at = {});

// A value per reach read from a table "reach_id,NAME" with that header.
struct ReachValues {
  std::vector<double> value;  // net.slots entries; reach 0 has 0
  int64_t unknown_ids = 0;    // rows whose id is no reach of the network
  int64_t first_unknown_id = 0;
  int64_t first_unknown_line = 0;
  std::string error;          // empty when the table is good
};

// Reads `size` bytes of a table with the header "reach_id,NAME", one row
// for every reach of `net` with a number of 0 or more, on up to `workers`
// threads (0 for worker_count()), as the lengths table is read: ids as the
// network reads them, blank lines passed over. Returns false with
// `values.error` set to the first error in the file, with its line.
// Throws Cancelled once `cancel` is interrupted.
bool read_reach_values(const char *text, size_t size, const Network &net, const std::string &name,
                       ReachValues &values, int workers = 0, const CancelWatch &cancel = {});

// Columns per reach read from a table with the header "reach_id,NAME,...".
struct ReachColumns {
  std::vector<std::string> names;           // the columns after reach_id
  std::vector<std::vector<double>> number;  // per column, per dense reach; NaN where missing
  std::vector<std::vector<uint32_t>> text;  // per column, per dense reach: a number per text, 0 where empty
  int64_t unknown_ids = 0;                  // rows whose id is no reach of the network
  int64_t first_unknown_id = 0;
  int64_t first_unknown_line = 0;
  std::string error;                        // empty when the table is good
};

// Reads a table whose first line that is not blank is "reach_id,NAME,..."
// (one column or more, each named once), then rows of as many fields,
// numbers or, with `as_text`, texts (a field in double quotes may hold
// commas). A reach missing from the table, or an empty field, has no
// value. Ids are read as the network reads them; ids it lacks are counted.
// Returns false with `columns.error` set to the first error, with its line.
// A table of numbers is read on up to `workers` threads (0 for
// worker_count()), with the same result whatever their count.
bool read_reach_columns(const char *text, size_t size, const Network &net, bool as_text, ReachColumns &columns,
                        int workers = 0);

// Adds column `name` to `columns` from `count` values keyed by id: ids[i]
// has numbers[i] (NaN for none) or, where `texts` is given, texts[i]
// (empty for none). Ids are read as the network reads them; ids it lacks
// (0 among them) are counted, with the place (from 1) of the first as its
// line. Returns false with `columns.error` set, and `columns` otherwise as
// it was, when the name is empty or already a column or a reach stands
// twice.
bool add_keyed_column(const Network &net, const std::string &name, const int64_t *ids, size_t count,
                      const double *numbers, const std::string_view *texts, ReachColumns &columns);

// Appends ",TOTAL,ROUTED" for each accumulated column of reach `r` to
// `text`, an empty field where the sum is missing.
void append_accumulated(const NetworkAttributes &a, Reach r, std::string &text);

#endif  // MARVOT_ATTRIBUTES_ATTRIBUTES_H_
