// The passes from the headwaters down, level by level on the threads: the
// nodes of one level never link to each other, so each level is cut into
// pieces that run at once, and a level starts only once every level above
// it is done. Internal to src/attributes.
#ifndef MARVOT_ATTRIBUTES_LEVEL_PIECES_H_
#define MARVOT_ATTRIBUTES_LEVEL_PIECES_H_

#include <algorithm>
#include <vector>

#include "attributes/attribute_graph.h"
#include "base/cancel.h"
#include "platform/platform.h"

// The pieces of the levels, the top level's first: piece p is the nodes
// g.order[lo[p]] to g.order[hi[p] - 1], and it waits for the first
// after[p] pieces. A piece may span levels, and is then taken from its
// last node back, so from its top level down.
struct LevelPieces {
  std::vector<size_t> lo, hi, after;
};

// Cuts each level of `g` into pieces of about `size` nodes; thin levels
// next to each other, as at the top of a long river, share one piece, so
// that a thread takes them in turn without waiting on another thread.
inline void cut_levels(const NodeGraph &g, size_t size, LevelPieces &out) {
  out = LevelPieces{};
  const size_t levels = g.level_begin.empty() ? 0 : g.level_begin.size() - 1;
  size_t open_hi = 0, open_lo = 0;  // the thin levels gathered so far
  auto close_thin = [&]() {
    if (open_hi == open_lo) return;
    out.lo.push_back(open_lo);
    out.hi.push_back(open_hi);
    out.after.push_back(out.lo.size() - 1);
    open_hi = open_lo = 0;
  };
  for (size_t k = levels; k-- > 0;) {
    const size_t begin = g.level_begin[k], end = g.level_begin[k + 1];
    if (end - begin < size / 2) {
      if (open_hi == open_lo) open_hi = end;
      open_lo = begin;
      if (open_hi - open_lo >= size) close_thin();
      continue;
    }
    close_thin();
    const size_t after = out.lo.size();
    const size_t n = (end - begin + size - 1) / size;
    for (size_t j = 0; j < n; ++j) {
      out.lo.push_back(begin + (end - begin) * j / n);
      out.hi.push_back(begin + (end - begin) * (j + 1) / n);
      out.after.push_back(after);
    }
  }
  close_thin();
}

// Calls piece(p, lo, hi) for every piece on up to `workers` threads, a
// level at a time: the pieces of a thick level at once on the threads, a
// piece of thin levels on the calling thread alone. No thread ever waits on
// another inside a level, so a machine busy with other work slows the
// passes no more than it slows one thread. Looks at `cancel` before each
// piece. Throws what a piece throws (std::bad_alloc, Cancelled).
template <class F>
void run_level_pieces(const LevelPieces &pieces, int workers, const CancelWatch &cancel, F &&piece) {
  const size_t n = pieces.lo.size();
  for (size_t first = 0; first < n;) {
    size_t end = first + 1;
    while (end < n && pieces.after[end] == pieces.after[first]) ++end;
    run_parallel(end - first > 1 ? workers : 1, end - first, [&](size_t k) {
      stop_if_cancelled(cancel);
      piece(first + k, pieces.lo[first + k], pieces.hi[first + k]);
    });
    first = end;
  }
}

#endif  // MARVOT_ATTRIBUTES_LEVEL_PIECES_H_
