// Sums over the union upstream, exact through braids without a set per
// reach. A node with one link down hands its whole sum to the node below.
// A divergence cannot: its sum would arrive once per branch. So its sum
// travels as an open divergence, carried by name, with a count of the
// copies alive: a copy per branch at the divergence, one more per extra
// branch at every divergence that carries it, one less wherever two copies
// meet and are taken as one. When the copy a node holds is the only one
// left, every branch has met there: its sum joins the node's own and it is
// carried no further. Braids close within a few reaches; a divergence whose
// branches reach different outlets is carried to them. The cost is the
// number of open divergences summed over the nodes that carry them.
//
// The pass takes each node once every node above it is done (walk_down):
// a node reads only nodes above it, and the counts of copies are kept with
// atomic steps, which give the same answer in any order (a node that finds
// one copy left holds it: every other holder has at least one copy of its
// own). The open divergences a node carries are written once, into blocks
// of its task's own that never move, and read by the nodes below; they are
// kept, so that a node's whole sum is made when it is read rather than
// held for every node. The nodes are named by their places in the order
// (PlacedLinks), and all that a node hands down is one record by place.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

#include "attributes/attribute_passes.h"
#include "attributes/dag_walk.h"

namespace {

constexpr size_t kBlock = 4096;  // names a block of open divergences holds

template <class W>
void add(NodeWeight &a, const W &b) {
  a.length += b.length;
  a.area += b.area;
  a.count += b.count;
}

// Where one task writes the open divergences of its nodes: blocks that are
// never moved once a node below may read them.
struct OpenRoom {
  std::vector<std::unique_ptr<Reach[]>> blocks;
  size_t used = kBlock, room = kBlock;  // in the last block
  std::vector<Reach> mine, arrived;     // the node's own, while it is taken
  int64_t divergences = 0, carried = 0;

  OpenList *batch = nullptr;  // of lists, the last taken
  uint32_t batch_first = 0, batch_used = kOpenBatch;

  // Room for n names that stays put.
  Reach *take(size_t n) {
    if (room - used < n) {
      room = std::max(kBlock, n);
      blocks.push_back(std::unique_ptr<Reach[]>(new Reach[room]));
      used = 0;
    }
    Reach *at = blocks.back().get() + used;
    used += n;
    return at;
  }

  // A list of its own for `names`, in a batch of the pass's that this room
  // takes whole (the next of `next_batch`, put in `lists`), numbered as
  // PlaceSum::open names it.
  uint32_t list(const Reach *names, uint32_t size, std::atomic<uint32_t> &next_batch,
                std::unique_ptr<OpenList[]> *lists) {
    if (batch_used == kOpenBatch) {
      const uint32_t b = next_batch.fetch_add(1, std::memory_order_relaxed);
      lists[b].reset(new OpenList[kOpenBatch]);
      batch = lists[b].get();
      batch_first = b * kOpenBatch;
      batch_used = 0;
    }
    batch[batch_used] = {names, size};
    return batch_first + batch_used++ + 1;
  }
};

}  // namespace

void NodeWeights::sum_loops(const NodeGraph &g) {
  loop_nodes.clear();
  loop.clear();
  loop_extra.clear();
  const size_t width = extra_width();
  std::vector<double> one(width), all(width);
  for (const std::vector<Reach> &reaches : g.loops) {  // g.loops is by ascending first reach
    NodeWeight w{0, 0, 0};
    for (size_t i = 0; i < reaches.size(); ++i) {
      const Reach m = reaches[i];
      const double l = length != nullptr ? length[m] : 1.0, a = area != nullptr ? area[m] : 0.0;
      reach_extra(m, one.data());
      if (i == 0) {
        w = {l, a, 1};
        all = one;
      } else {
        w.length += l;
        w.area += a;
        w.count += 1;
        for (size_t c = 0; c < width; ++c) all[c] += one[c];
      }
    }
    loop_nodes.push_back(reaches.front());
    loop.push_back(w);
    loop_extra.insert(loop_extra.end(), all.begin(), all.end());
  }
}

void union_sums(const NodeGraph &g, const PlacedLinks &placed, const NodeWeights &own, const uint8_t *minor_node,
                int workers, const CancelWatch &cancel, UnionSums &out, StreamNumbers *stream) {
  const size_t slots = g.node_of.size(), n = g.order.size();
  // Everything by place but the counts of copies, which only divergences
  // have and which are named by node, as the open divergences are, so
  // that they are taken in the order of their names. A count is set at its
  // divergence before any node below reads it: none is set beforehand.
  auto sum = uninitialized_array<PlaceSum>(n);
  // The extra values ride along, each added where and in the order that
  // the length is, so that a column's sums are the ones its own pass made.
  const size_t width = own.extra_width();
  auto extra = uninitialized_array<double>(n * width);
  auto add_extra = [&](size_t into, size_t from) {
    double *to = extra.get() + into * width;
    const double *by = extra.get() + from * width;
    for (size_t c = 0; c < width; ++c) to[c] += by[c];
  };
  Column<uint32_t> live(slots);
  std::unique_ptr<uint8_t[]> minor_at;  // minor_node by place
  std::vector<OpenRoom> rooms(dag_tasks(g));
  // A node has one list at most, and a room leaves at most its last batch
  // unfilled; the lists' numbers must fit in a PlaceSum.
  const size_t batches = n / kOpenBatch + rooms.size() + 1;
  if (batches >= UINT32_MAX / kOpenBatch) throw std::bad_alloc();
  std::unique_ptr<std::unique_ptr<OpenList[]>[]> lists(new std::unique_ptr<OpenList[]>[batches]);
  std::atomic<uint32_t> next_batch{0};
  if (stream != nullptr) {
    stream->make_room(n);
    minor_at = uninitialized_array<uint8_t>(n);
  }
  // The own weights by place, read in the order of the places: the walk
  // then reads nothing by node but at divergences, where a node's columns
  // would cost a miss at every step.
  run_parallel(workers, dag_tasks(g), [&](size_t k) {
    for (size_t i = k * kDagSlice; i < std::min(n, (k + 1) * kDagSlice); ++i) {
      const Reach x = g.order[i];
      const NodeWeight w = own.of(x);
      sum[i] = {w.length, w.area, w.count, 0};
      if (stream != nullptr) minor_at[i] = minor_node[x];
      if (width == 0) continue;
      const size_t loop = own.loop_of(x);
      if (loop == SIZE_MAX) own.reach_extra(x, extra.get() + i * width);
      else
        std::copy_n(own.loop_extra.begin() + static_cast<std::ptrdiff_t>(loop * width), width, extra.get() + i * width);
    }
  });
  walk_down(g, placed, workers, cancel, [&](size_t i, size_t task) {
    OpenRoom &room = rooms[task];
    std::vector<Reach> &mine = room.mine, &arrived = room.arrived;
    if (stream != nullptr) stream->take(placed, i, minor_at[i] != 0);
    PlaceSum &at = sum[i];
    NodeWeight a{at.length, at.area, at.count};
    arrived.clear();
    mine.clear();
    for (uint32_t p = placed.up_begin[i]; p < placed.up_begin[i + 1]; ++p) {
      const uint32_t u = placed.up_far[p];
      const PlaceSum &above = sum[u];
      if (placed.down_count[u] == 1) add(a, above), add_extra(i, u);
      else arrived.push_back(g.order[u]);
      if (above.open != 0) {
        const OpenList &l = open_list(lists.get(), above.open);
        arrived.insert(arrived.end(), l.names, l.names + l.size);
      }
    }
    if (arrived.size() > 1) std::sort(arrived.begin(), arrived.end());
    for (size_t k = 0; k < arrived.size();) {
      const Reach d = arrived[k];
      uint32_t copies = 0;
      while (k < arrived.size() && arrived[k] == d) ++k, ++copies;
      const uint32_t left = std::atomic_ref<uint32_t>(live[d]).fetch_sub(copies - 1, std::memory_order_relaxed) -
                            (copies - 1);
      if (left == 1) {  // every branch of d has met here
        add(a, sum[placed.place[d]]);
        add_extra(i, placed.place[d]);
      } else {
        mine.push_back(d);
      }
    }
    uint32_t open = 0;
    if (!mine.empty()) {
      Reach *names = room.take(mine.size());
      std::copy(mine.begin(), mine.end(), names);
      open = room.list(names, static_cast<uint32_t>(mine.size()), next_batch, lists.get());
    }
    at = {a.length, a.area, a.count, open};
    room.carried += static_cast<int64_t>(mine.size());
    const uint32_t branches = placed.down_count[i];
    if (branches >= 2) {
      ++room.divergences;
      std::atomic_ref<uint32_t>(live[g.order[i]]).store(branches, std::memory_order_relaxed);
      for (const Reach d : mine)
        std::atomic_ref<uint32_t>(live[d]).fetch_add(branches - 1, std::memory_order_relaxed);
    }
  });
  out.divergences = out.carried = 0;
  out.open_blocks.clear();
  for (OpenRoom &room : rooms) {
    out.divergences += room.divergences, out.carried += room.carried;
    for (auto &block : room.blocks) out.open_blocks.push_back(std::move(block));
  }
  out.sum = std::move(sum);
  out.extra = std::move(extra);
  out.width = width;
  out.lists = std::move(lists);
  out.placed = &placed;
}
