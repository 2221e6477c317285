// The passes over the attribute graph, each its own file. Internal to
// src/attributes.
#ifndef MARVOT_ATTRIBUTES_ATTRIBUTE_PASSES_H_
#define MARVOT_ATTRIBUTES_ATTRIBUTE_PASSES_H_

#include <algorithm>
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
// array of weights per node is needed.
struct NodeWeights {
  const double *length = nullptr;  // per dense reach; null: 1 a reach
  const double *area = nullptr;    // per dense reach; null: 0 a reach
  std::vector<Reach> loop_nodes;   // ascending: the nodes that are loops
  std::vector<NodeWeight> loop;    // beside loop_nodes: all their reaches

  // The loops of `g` summed from the columns, each in ascending order.
  void sum_loops(const NodeGraph &g);
  NodeWeight of(Reach x) const {
    if (!loop_nodes.empty()) {
      const auto at = std::lower_bound(loop_nodes.begin(), loop_nodes.end(), x);
      if (at != loop_nodes.end() && *at == x) return loop[static_cast<size_t>(at - loop_nodes.begin())];
    }
    return {length != nullptr ? length[x] : 1.0, area != nullptr ? area[x] : 0.0, 1};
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
};

// Sums `own` over every node's union upstream in one pass down `g`
// (`placed` its links by place), on up to `workers` threads; the sums do
// not depend on their count. With `minor_node` (per node), `stream` gets
// the stream numbers in the same pass.
void union_sums(const NodeGraph &g, const PlacedLinks &placed, const NodeWeights &own, const uint8_t *minor_node,
                int workers, const CancelWatch &cancel, UnionSums &out, StreamNumbers *stream = nullptr);

// Per reach, along the main-path choices: the terminal, the path length
// (`length` null: 1 a reach), the routed area (`area` null: none), and the
// level path's lowest reach. The reach above that continues a level path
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
  Column<Reach> lowest;       // the lowest reach of the reach's level path
  Forest forest;              // the main-path choices, loops of them cut
};
// On up to `workers` threads; throws Cancelled once `cancel` is
// interrupted. Takes g.main_down over as out.forest.parent.
void main_paths(const Network &net, NodeGraph &g, const double *length, const double *area,
                const Column<double> &arbolate, const LevelPathChoice &choice, int workers,
                const CancelWatch &cancel, MainPaths &out);

// Sums `value` (per dense reach) down `forest`: each reach's own value plus
// the sums of the reaches whose main path comes to it, added from the
// greatest dense reach to the smallest. On up to `workers` threads, the
// same bits whatever their count.
void routed_sums(const Forest &forest, const double *value, int workers, const CancelWatch &cancel,
                 std::vector<double> &out);

// Sets out.accumulated_total and out.accumulated_routed for each column
// (per dense reach, NaN where missing): a missing value adds 0, and a sum
// that no value reached is NaN.
// The union sums on up to `workers` threads, looking at `cancel`.
void accumulate_columns(const NodeGraph &g, const PlacedLinks &placed, const MainPaths &paths,
                        const std::vector<const double *> &columns, int workers, const CancelWatch &cancel,
                        NetworkAttributes &out);

#endif  // MARVOT_ATTRIBUTES_ATTRIBUTE_PASSES_H_
