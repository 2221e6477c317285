// Sets of dense reaches: a bit each, cleared bit by bit while few are held.
#include <cstring>

#include "navigation/navigation.h"

void reset_reach_set(ReachSet &set, size_t reaches) {
  const size_t words = reaches / 64 + 1;
  if (words != set.words) {
    set.bits = uninitialized_array<uint64_t>(words);
    set.words = words;
  }
  std::memset(set.bits.get(), 0, words * sizeof(uint64_t));
  set.held.clear();
}

void clear_reach_set(ReachSet &set) {
  if (set.held.size() > set.words / 8) {
    std::memset(set.bits.get(), 0, set.words * sizeof(uint64_t));
  } else {
    for (Reach r : set.held) set.bits[r >> 6] = 0;
  }
  set.held.clear();
}
