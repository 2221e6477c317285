// Stream order under the divergence rule, a node at a time as the union
// pass takes it: a minor branch counts for nothing in the Strahler number
// below it (calc 0), and takes as its order the greatest order that
// reaches it.
#include <algorithm>

#include "attributes/attribute_passes.h"

void StreamNumbers::make_room(size_t places) {
  value = uninitialized_array<uint8_t>(places);
  calc = uninitialized_array<uint8_t>(places);
  order = uninitialized_array<uint8_t>(places);
}

void StreamNumbers::take(const PlacedLinks &placed, size_t i, bool minor) {
  uint8_t s = 1;  // a headwater
  uint8_t most = 0;
  if (placed.count(i) > 0) {
    uint8_t best = 0;
    uint32_t sharing = 0;
    for (uint32_t p = placed.up_begin[i]; p < placed.up_begin[i + 1]; ++p) {
      const uint32_t u = placed.up_far[p];
      most = std::max(most, order[u]);
      if (calc[u] > best) best = calc[u], sharing = 1;
      else if (calc[u] == best && best > 0) ++sharing;
    }
    s = sharing >= 2 ? static_cast<uint8_t>(best + 1) : best;  // best 0: no sharing counted
  }
  value[i] = s;
  calc[i] = minor ? uint8_t{0} : s;
  order[i] = s > 0 ? s : most;
}
