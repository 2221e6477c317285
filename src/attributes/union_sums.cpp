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
// The pass runs a level at a time from the top, each level in pieces on
// the threads: a node reads only nodes above it, and the counts of copies
// are kept with atomic steps, which give the same answer in any order (a
// node that finds one copy left holds it: every other holder has at least
// one copy of its own). Each piece keeps the open divergences of its nodes
// in its own list. The nodes are named by their places in the order, where
// the nodes above a level lie together (PlacedLinks).
#include <algorithm>
#include <atomic>

#include "attributes/attribute_passes.h"
#include "attributes/level_pieces.h"

namespace {

constexpr size_t kPieceNodes = 2048;

void add(NodeWeight &a, const NodeWeight &b) {
  a.length += b.length;
  a.area += b.area;
  a.count += b.count;
}

}  // namespace

void union_sums(const NodeGraph &g, const PlacedLinks &placed, const std::vector<NodeWeight> &own, int workers,
                const CancelWatch &cancel, UnionSums &out) {
  const size_t slots = own.size(), n = g.order.size();
  // Everything by place but the counts of copies, which only divergences
  // have, and the open divergences, named by node so that they are taken
  // in the order of their names.
  std::vector<NodeWeight> handed(n);  // what a node hands down: its sum less what it carries open
  std::vector<NodeWeight> whole(n);
  std::vector<uint32_t> live(slots, 0);
  // The open divergences that the node at place i carries: open[open_piece[i]],
  // from open_at[i], open_size[i] of them.
  std::vector<uint32_t> open_piece(n, 0), open_at(n, 0), open_size(n, 0);
  LevelPieces pieces;
  cut_levels(g, kPieceNodes, pieces);
  std::vector<std::vector<Reach>> open(pieces.lo.size());
  std::atomic<int64_t> divergences{0}, carried{0};
  run_level_pieces(pieces, workers, cancel, [&](size_t piece, size_t lo, size_t hi) {
    std::vector<Reach> &mine = open[piece];
    std::vector<Reach> arrived;
    int64_t piece_divergences = 0, piece_carried = 0;
    for (size_t i = hi; i-- > lo;) {
      const Reach x = g.order[i];
      NodeWeight a = own[x];
      arrived.clear();
      for (uint32_t p = placed.up_begin[i]; p < placed.up_begin[i + 1]; ++p) {
        const uint32_t u = placed.up_far[p];
        if (placed.down_count[u] == 1) add(a, handed[u]);
        else arrived.push_back(g.order[u]);
        const Reach *from = open[open_piece[u]].data() + open_at[u];
        arrived.insert(arrived.end(), from, from + open_size[u]);
      }
      std::sort(arrived.begin(), arrived.end());
      const size_t first = mine.size();
      for (size_t k = 0; k < arrived.size();) {
        const Reach d = arrived[k];
        uint32_t copies = 0;
        while (k < arrived.size() && arrived[k] == d) ++k, ++copies;
        const uint32_t left = std::atomic_ref<uint32_t>(live[d]).fetch_sub(copies - 1, std::memory_order_relaxed) -
                              (copies - 1);
        if (left == 1) add(a, handed[placed.place[d]]);  // every branch of d has met here
        else mine.push_back(d);
      }
      handed[i] = a;
      NodeWeight u = a;
      for (size_t k = first; k < mine.size(); ++k) add(u, handed[placed.place[mine[k]]]);
      whole[i] = u;
      open_piece[i] = static_cast<uint32_t>(piece);
      open_at[i] = static_cast<uint32_t>(first);
      open_size[i] = static_cast<uint32_t>(mine.size() - first);
      piece_carried += static_cast<int64_t>(mine.size() - first);
      const uint32_t branches = placed.down_count[i];
      if (branches >= 2) {
        ++piece_divergences;
        std::atomic_ref<uint32_t>(live[x]).store(branches, std::memory_order_relaxed);
        for (size_t k = first; k < mine.size(); ++k)
          std::atomic_ref<uint32_t>(live[mine[k]]).fetch_add(branches - 1, std::memory_order_relaxed);
      }
    }
    divergences += piece_divergences;
    carried += piece_carried;
  });
  out.divergences = divergences;
  out.carried = carried;
  handed = {};
  out.sum.assign(slots, NodeWeight{});
  constexpr size_t kSlice = size_t{1} << 16;
  run_parallel(workers, (n + kSlice - 1) / kSlice, [&](size_t k) {
    for (size_t i = k * kSlice; i < std::min(n, (k + 1) * kSlice); ++i) out.sum[g.order[i]] = whole[i];
  });
}
