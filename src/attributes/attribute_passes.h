// The passes over the attribute graph, each its own file. Internal to
// src/attributes.
#ifndef MARVOT_ATTRIBUTES_ATTRIBUTE_PASSES_H_
#define MARVOT_ATTRIBUTES_ATTRIBUTE_PASSES_H_

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "attributes/attribute_graph.h"
#include "attributes/attributes.h"
#include "attributes/forest.h"
#include "platform/platform.h"
#include "base/cancel.h"

// What a node adds to the sums: per node (a loop adds all its reaches).
struct NodeWeight {
  double length;
  double area;
  uint32_t count;  // reaches: a union holds no more than a network has
};

// Stream order by the divergence rule, per place (PlacedLinks): s
// (Strahler over the nodes above whose calc is above 0, 1 at a headwater),
// calc 0 on a minor node, and the order s where above 0, else the greatest
// order above. A byte each: a Strahler number of s needs 2^(s - 1)
// headwaters, so no network of 32-bit dense numbers goes above 33.
struct StreamNumbers {
  std::unique_ptr<uint8_t[]> value, calc, order;
  // Room for `places` nodes, untouched. Throws std::bad_alloc.
  void make_room(size_t places);
  // The numbers of the node at place i, `minor` or not, from those of the
  // nodes above it, which are set.
  void take(const PlacedLinks &placed, size_t i, bool minor);
};

// What each node adds to the sums, read from per-reach columns where it is
// a reach, and from the sums of its reaches where it is a loop, so that no
// array of weights per node is needed. Beside the length and the area, each
// accumulated column adds two values: its value (a missing one adds 0) and
// whether there was one (1 or 0), so that every column is summed in the
// one pass rather than in a pass of its own.
struct NodeWeights {
  const double *length = nullptr;  // per dense reach; null: 1 a reach
  const double *area = nullptr;    // per dense reach; null: 0 a reach
  std::vector<const double *> columns;  // per dense reach, NaN where missing
  std::vector<Reach> loop_nodes;   // ascending: the nodes that are loops
  std::vector<NodeWeight> loop;    // beside loop_nodes: all their reaches
  std::vector<double> loop_extra;  // beside loop_nodes, extra_width() each

  // The loops of `g` summed from the columns, each in ascending order.
  void sum_loops(const NodeGraph &g);
  // The values a node adds beside its NodeWeight.
  size_t extra_width() const { return 2 * columns.size(); }
  // The place of x among loop_nodes, or SIZE_MAX where it is a reach.
  size_t loop_of(Reach x) const {
    if (loop_nodes.empty()) return SIZE_MAX;
    const auto at = std::lower_bound(loop_nodes.begin(), loop_nodes.end(), x);
    return at != loop_nodes.end() && *at == x ? static_cast<size_t>(at - loop_nodes.begin()) : SIZE_MAX;
  }
  NodeWeight of(Reach x) const {
    const size_t k = loop_of(x);
    if (k != SIZE_MAX) return loop[k];
    return {length != nullptr ? length[x] : 1.0, area != nullptr ? area[x] : 0.0, 1};
  }
  // The extra values of reach m alone into `into`: summed from 0, as a
  // missing value adds 0, so that -0 counts as 0.
  void reach_extra(Reach m, double *into) const {
    for (size_t c = 0; c < columns.size(); ++c) {
      const bool has = !std::isnan(columns[c][m]);
      into[2 * c] = (has ? columns[c][m] : 0.0) + 0.0;
      into[2 * c + 1] = has ? 1.0 : 0.0;
    }
  }
};

// The open divergences one node carries: `size` names of nodes, ascending.
struct OpenList {
  const Reach *names;
  uint32_t size;
};

// A node's part of the union sums, by place: what it hands down (its sum
// less the open divergences it carries) and the list of those it carries.
// Left unset when made: the pass sets each first.
struct PlaceSum {
  double length;
  double area;
  uint32_t count;
  uint32_t open;  // 0 for none, else one more than the list's number
};

// Lists a batch of UnionSums::lists holds.
constexpr uint32_t kOpenBatch = 256;

// The list that PlaceSum::open names (not 0), in batches of lists.
inline const OpenList &open_list(const std::unique_ptr<OpenList[]> *batches, uint32_t open) {
  return batches[(open - 1) / kOpenBatch][(open - 1) % kOpenBatch];
}

// The sums over each node and the union of every node upstream of it, each
// counted once: a node's sum is what it hands down plus the sums of the
// open divergences it carries, which are kept for the reading.
struct UnionSums {
  std::unique_ptr<PlaceSum[]> sum;                     // per place of the node (PlacedLinks)
  std::unique_ptr<std::unique_ptr<OpenList[]>[]> lists;  // list k is in batch k / kOpenBatch
  std::vector<std::unique_ptr<Reach[]>> open_blocks;   // where the lists' names are
  std::unique_ptr<double[]> extra;  // per place, `width` values each: NodeWeights' extra values handed down
  size_t width = 0;
  const PlacedLinks *placed = nullptr;
  int64_t divergences = 0;
  int64_t carried = 0;          // open divergences summed over the nodes that carry them

  // The sum of the node at place i, added in the order of the pass.
  NodeWeight at(size_t i) const {
    const PlaceSum &s = sum[i];
    NodeWeight u{s.length, s.area, s.count};
    if (s.open == 0) return u;
    const OpenList &carried_open = open_list(lists.get(), s.open);
    for (uint32_t k = 0; k < carried_open.size; ++k) {
      const PlaceSum &d = sum[placed->place[carried_open.names[k]]];
      u.length += d.length, u.area += d.area, u.count += d.count;
    }
    return u;
  }
  // The extra values of the node at place i into `into` (`width` of
  // them), added in the same order as at().
  void extra_at(size_t i, double *into) const {
    std::copy(extra.get() + i * width, extra.get() + (i + 1) * width, into);
    if (sum[i].open == 0) return;
    const OpenList &carried_open = open_list(lists.get(), sum[i].open);
    for (uint32_t k = 0; k < carried_open.size; ++k) {
      const double *d = extra.get() + size_t{placed->place[carried_open.names[k]]} * width;
      for (size_t c = 0; c < width; ++c) into[c] += d[c];
    }
  }
};

// Sums `own` over every node's union upstream in one pass down `g`
// (`placed` its links by place), on up to `workers` threads; the sums do
// not depend on their count. With `minor_node` (per node), `stream` gets
// the stream numbers in the same pass.
void union_sums(const NodeGraph &g, const PlacedLinks &placed, const NodeWeights &own, const uint8_t *minor_node,
                int workers, const CancelWatch &cancel, UnionSums &out, StreamNumbers *stream = nullptr);

// Per reach, along the main-path choices: the terminal, the path length
// (`length` null: 1 a reach), the routed area (`area` null: none), and the
// level path id: the hydroseq of its lowest reach (`hydroseq` null: none).
// The reach above that continues a level path
// is, among those whose main path comes to it: the ones of the reach's own
// name (where `choice.name` is given and the reach has one), then those of
// greatest weight, then of greatest `arbolate`, then the smaller id; two
// weights within one part in 10^9 are taken as equal, since the same
// reaches summed in another order differ in their last bits.
struct LevelPathChoice {
  LevelPathWeight weight = LevelPathWeight::kUnion;
  const double *given = nullptr;   // per dense reach for kGiven, NaN for none
  const uint32_t *name = nullptr;  // per dense reach, 0 for none
};
struct MainPaths {
  Column<Reach> terminal;
  Column<double> pathlength;
  Column<double> routed_area;  // empty without areas
  Column<uint32_t> levelpath;  // the hydroseq of the lowest reach of the reach's level path; empty without hydroseq
  Forest forest;              // the main-path choices, loops of them cut
};
// On up to `workers` threads; throws Cancelled once `cancel` is
// interrupted. Takes g.main_down over as out.forest.parent.
void main_paths(const Network &net, NodeGraph &g, const double *length, const double *area,
                const Column<double> &arbolate, const uint32_t *hydroseq, const LevelPathChoice &choice, int workers,
                const CancelWatch &cancel, MainPaths &out);

// Sets out.accumulated_total for each of the `columns` NodeWeights summed
// in the union pass `sums` (whose extra values they are): the sum where a
// value reached it, else NaN. On up to `workers` threads.
void accumulated_totals(const NodeGraph &g, const PlacedLinks &placed, const UnionSums &sums, size_t columns,
                        int workers, NetworkAttributes &out);

// Sets out.accumulated_routed for each column (per dense reach, NaN where
// missing), routed down `forest` in one walk for all of them: each
// reach's own value (a missing one adds 0) plus the sums of the reaches
// whose main path comes to it, added from the last child to the first,
// NaN where no value reached. On up to `workers` threads, the same bits
// whatever their count; looks at `cancel`.
void accumulated_routed(const Forest &forest, const std::vector<const double *> &columns, int workers,
                        const CancelWatch &cancel, NetworkAttributes &out);

#endif  // MARVOT_ATTRIBUTES_ATTRIBUTE_PASSES_H_
