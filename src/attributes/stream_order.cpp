// Stream order under the divergence rule, in one pass down the order: a
// minor branch counts for nothing in the Strahler number below it (calc 0),
// and takes as its order the greatest order that reaches it.
// A level at a time from the top, each level in pieces on the threads.
#include <algorithm>

#include "attributes/attribute_passes.h"
#include "attributes/level_pieces.h"

void stream_orders(const NodeGraph &g, const std::vector<uint8_t> &minor_node, int workers, const CancelWatch &cancel,
                   std::vector<int32_t> &s, std::vector<int32_t> &order) {
  const size_t slots = minor_node.size();
  s.assign(slots, 0);
  order.assign(slots, 0);
  std::vector<int32_t> calc(slots, 0);
  LevelPieces pieces;
  cut_levels(g, 4096, pieces);
  run_level_pieces(pieces, workers, cancel, [&](size_t, size_t lo, size_t hi) {
    for (size_t i = hi; i-- > lo;) {
      const Reach x = g.order[i];
      int32_t value = 1;  // a headwater
      int32_t most = 0;
      if (g.up.count(x) > 0) {
        int32_t best = 0, sharing = 0;
        for (uint32_t p = g.up.begin[x]; p < g.up.begin[x + 1]; ++p) {
          const Reach u = g.up.far[p];
          most = std::max(most, order[u]);
          if (calc[u] > best) best = calc[u], sharing = 1;
          else if (calc[u] == best && best > 0) ++sharing;
        }
        value = best == 0 ? 0 : sharing >= 2 ? best + 1 : best;
      }
      s[x] = value;
      calc[x] = minor_node[x] ? 0 : value;
      order[x] = value > 0 ? value : most;
    }
  });
}
