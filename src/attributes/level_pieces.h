// The passes from the headwaters down, level by level on the threads: the
// nodes of one level never link to each other, so each level is cut into
// pieces that run at once, and a piece starts only once every piece of the
// levels above it is done. Internal to src/attributes.
#ifndef MARVOT_ATTRIBUTES_LEVEL_PIECES_H_
#define MARVOT_ATTRIBUTES_LEVEL_PIECES_H_

#include <algorithm>
#include <atomic>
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
// pieces are taken in their order, each by the next thread free, and a
// piece waits only on pieces already taken, so any number of threads ends.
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
  // A thread waiting on the pieces before its own sleeps until one ends:
  // spinning would take the cores from the threads it waits on, which on a
  // machine with other work is slower than one thread alone.
  std::atomic<size_t> next{0};
  size_t done = 0;      // pieces ended, under `lock`
  bool failed = false;  // a piece threw, under `lock`
  std::mutex lock;
  std::condition_variable ended;
  auto end_piece = [&](bool threw) {
    {
      const std::lock_guard<std::mutex> hold(lock);
      ++done;
      failed = failed || threw;
    }
    ended.notify_all();
  };
  run_parallel(workers, static_cast<size_t>(workers), [&](size_t) {
    for (;;) {
      const size_t p = next.fetch_add(1, std::memory_order_relaxed);
      if (p >= n) return;
      {
        std::unique_lock<std::mutex> hold(lock);
        ended.wait(hold, [&] { return failed || done >= pieces.after[p]; });
        if (failed) return;
      }
      try {
        stop_if_cancelled(cancel);
        piece(p, pieces.lo[p], pieces.hi[p]);
      } catch (...) {
        end_piece(true);  // the waiting threads wake to see it, and leave
        throw;
      }
      end_piece(false);
    }
  });
}

#endif  // MARVOT_ATTRIBUTES_LEVEL_PIECES_H_
