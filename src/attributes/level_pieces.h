// The passes from the headwaters down, level by level on the threads: the
// nodes of one level never link to each other, so each level is cut into
// pieces that run at once, and a piece starts only once every piece of the
// levels above it is done. Internal to src/attributes.
#ifndef MARVOT_ATTRIBUTES_LEVEL_PIECES_H_
#define MARVOT_ATTRIBUTES_LEVEL_PIECES_H_

#include <algorithm>
#include <condition_variable>
#include <mutex>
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

// Calls piece(p, lo, hi) for every piece on up to `workers` threads. The
// pieces are taken in their order, each once the pieces before its level
// have ended, so any number of threads ends.
// Looks at `cancel` before each piece. A piece that throws (std::bad_alloc,
// Cancelled) stops the others, and the call throws it.
template <class F>
void run_level_pieces(const LevelPieces &pieces, int workers, const CancelWatch &cancel, F &&piece) {
  const size_t n = pieces.lo.size();
  if (workers <= 1) {
    for (size_t p = 0; p < n; ++p) {
      stop_if_cancelled(cancel);
      piece(p, pieces.lo[p], pieces.hi[p]);
    }
    return;
  }
  // A thread takes the next piece only once it can run, and sleeps until
  // then: spinning would take the cores from the threads it waits on. The
  // thread that ends a piece is awake to take the next, so that a run of
  // thin levels, one piece after another, stays on one thread and in its
  // cache.
  size_t next = 0;      // the next piece to take, under `lock`
  size_t done = 0;      // pieces ended, under `lock`
  bool failed = false;  // a piece threw, under `lock`
  std::mutex lock;
  std::condition_variable ready;
  auto can_take = [&] { return failed || next >= n || done >= pieces.after[next]; };
  run_parallel(workers, static_cast<size_t>(workers), [&](size_t) {
    for (;;) {
      size_t p;
      {
        std::unique_lock<std::mutex> hold(lock);
        ready.wait(hold, can_take);
        if (failed || next >= n) return;
        p = next++;
        // The sleepers leave once every piece is taken.
        if (next == n) ready.notify_all();
      }
      try {
        stop_if_cancelled(cancel);
        piece(p, pieces.lo[p], pieces.hi[p]);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(lock);
        failed = true;  // the sleepers wake to see it, and leave
        ready.notify_all();
        throw;
      }
      const std::lock_guard<std::mutex> hold(lock);
      ++done;
      // Wake the sleepers only when this end lets the next piece run.
      if (next < n && done == pieces.after[next]) ready.notify_all();
    }
  });
}

#endif  // MARVOT_ATTRIBUTES_LEVEL_PIECES_H_
