// Stream order under the divergence rule, in one pass down the order: a
// minor branch counts for nothing in the Strahler number below it (calc 0),
// and takes as its order the greatest order that reaches it.
// Each node is taken once every node above it is done (walk_down).
#include <algorithm>

#include "attributes/attribute_passes.h"
#include "attributes/dag_walk.h"

void stream_orders(const NodeGraph &g, const PlacedLinks &placed, const std::vector<uint8_t> &minor_node, int workers,
                   const CancelWatch &cancel, std::vector<int32_t> &s, std::vector<int32_t> &order) {
  const size_t slots = minor_node.size(), n = g.order.size();
  // By place while the pass runs, so that the nodes above lie together.
  auto value_at = uninitialized_array<int32_t>(n), calc_at = uninitialized_array<int32_t>(n),
       order_at = uninitialized_array<int32_t>(n);
  walk_down(g, placed, workers, cancel, [&](size_t i, size_t) {
    int32_t value = 1;  // a headwater
    int32_t most = 0;
    if (placed.count(i) > 0) {
      int32_t best = 0, sharing = 0;
      for (uint32_t p = placed.up_begin[i]; p < placed.up_begin[i + 1]; ++p) {
        const uint32_t u = placed.up_far[p];
        most = std::max(most, order_at[u]);
        if (calc_at[u] > best) best = calc_at[u], sharing = 1;
        else if (calc_at[u] == best && best > 0) ++sharing;
      }
      value = best == 0 ? 0 : sharing >= 2 ? best + 1 : best;
    }
    value_at[i] = value;
    calc_at[i] = minor_node[g.order[i]] ? 0 : value;
    order_at[i] = value > 0 ? value : most;
  });
  s.assign(slots, 0);
  order.assign(slots, 0);
  constexpr size_t kSlice = size_t{1} << 16;
  run_parallel(workers, (n + kSlice - 1) / kSlice, [&](size_t k) {
    for (size_t i = k * kSlice; i < std::min(n, (k + 1) * kSlice); ++i) {
      s[g.order[i]] = value_at[i];
      order[g.order[i]] = order_at[i];
    }
  });
}
