// The navigation stage: fresh lists, then each selected walk in code order.
#include "navigation/navigation.h"

void navigate(const Network &net, WalkState &state, WalkSet walks, int64_t start,
              WalkOutput &out) {
  // One slot more than the network's: a start that it does not hold.
  const size_t reaches = static_cast<size_t>(net.slots) + 1;
  if (state.reaches != reaches) {
    reset_reach_set(state.visited, reaches);
    reset_reach_set(state.pending, reaches);
    reset_reach_set(state.stood, reaches);
    state.reaches = reaches;
  } else {
    clear_reach_set(state.visited);
    clear_reach_set(state.pending);
    clear_reach_set(state.stood);
  }
  state.divergences.clear();
  Reach r = find_reach(net, start);
  if (r == kNoReach) {
    r = net.slots;
    state.extra_id = start;
  }
  for (size_t i = 0; i < kWalkCount; ++i) {
    if ((walks & kWalks[i].bit) == 0) continue;
    out.walk = kWalks[i].bit;
    kWalkFunctions[i](net, state, r, out);
  }
}
