// Stream order under the divergence rule, a node at a time as the union
// pass takes it: a minor branch counts for nothing in the Strahler number
// below it (calc 0), and takes as its order the greatest order that
// reaches it.
#include <algorithm>

#include "attributes/attribute_passes.h"

void StreamNumbers::make_room(size_t places) {
  value = uninitialized_array<int32_t>(places);
  calc = uninitialized_array<int32_t>(places);
  order = uninitialized_array<int32_t>(places);
}

void StreamNumbers::take(const PlacedLinks &placed, size_t i, bool minor) {
  int32_t s = 1;  // a headwater
  int32_t most = 0;
  if (placed.count(i) > 0) {
    int32_t best = 0, sharing = 0;
    for (uint32_t p = placed.up_begin[i]; p < placed.up_begin[i + 1]; ++p) {
      const uint32_t u = placed.up_far[p];
      most = std::max(most, order[u]);
      if (calc[u] > best) best = calc[u], sharing = 1;
      else if (calc[u] == best && best > 0) ++sharing;
    }
    s = best == 0 ? 0 : sharing >= 2 ? best + 1 : best;
  }
  value[i] = s;
  calc[i] = minor ? 0 : s;
  order[i] = s > 0 ? s : most;
}
