// The graph the attribute passes walk: the followed links of a network once
// each, both ways, with every loop taken as one node. Internal to
// src/attributes.
#ifndef MARVOT_ATTRIBUTES_ATTRIBUTE_GRAPH_H_
#define MARVOT_ATTRIBUTES_ATTRIBUTE_GRAPH_H_

#include <cstdint>
#include <vector>

#include "attributes/column.h"
#include "base/cancel.h"
#include "core/network.h"

// Links as compressed rows over dense reach numbers: the far ends of node
// x are far[begin[x]] to far[begin[x + 1] - 1].
struct NodeLinks {
  Column<uint32_t> begin;  // slots + 1
  Column<Reach> far;
  uint32_t count(Reach x) const { return begin[x + 1] - begin[x]; }
};

// A node is named by a dense reach: a reach on no loop is its own node, a
// loop is named by its first reach in dense order, and its other reaches
// have no links of their own here.
struct NodeGraph {
  Column<Reach> node_of;    // per dense reach
  NodeLinks down, up;       // between distinct nodes, each pair once
  Column<uint8_t> minor;    // per dense reach: entered by a link that is not its source's main path
  Column<Reach> main_down;  // per dense reach: its main-path choice, or kNoReach
  Column<uint32_t> level;   // per node: most links on a path down to an outlet
  Column<Reach> order;      // the nodes by level, lowest first
  std::vector<size_t> level_begin;  // level k is order[level_begin[k]] to order[level_begin[k + 1] - 1]
  std::vector<std::vector<Reach>> loops;  // the reaches of each loop
};

// The links up again, with every node named by its place in g.order, so
// that the passes down keep their values in arrays by place, a level's
// nodes together and the level above just after it.
struct PlacedLinks {
  Column<uint32_t> place;       // per node: its place in g.order
  Column<uint32_t> up_begin;    // per place, and one more
  Column<uint32_t> up_far;      // places of the nodes above, in the order of g.up
  Column<uint32_t> down_count;  // per place: links down
  uint32_t count(size_t i) const { return up_begin[i + 1] - up_begin[i]; }
};

// Builds `out` for the ordered `g` on up to `workers` threads. Throws
// std::bad_alloc.
void place_links(const NodeGraph &g, int workers, PlacedLinks &out);

// Builds the graph of `net`'s followed links (709, 714, never with reach 0,
// a link from a reach to itself passed over), each reach its own node.
// Throws std::bad_alloc, and Cancelled once `cancel` is interrupted.
void build_node_graph(const Network &net, int workers, const CancelWatch &cancel, NodeGraph &g);

// Orders the nodes by level from the outlets up, climbing on up to
// `workers` threads, having first taken every loop as one node when the
// first climb leaves reaches unplaced. Each level is by ascending node,
// whatever the threads. Throws std::bad_alloc, and Cancelled once `cancel`
// is interrupted.
void order_nodes(NodeGraph &g, int workers, const CancelWatch &cancel);

#endif  // MARVOT_ATTRIBUTES_ATTRIBUTE_GRAPH_H_
