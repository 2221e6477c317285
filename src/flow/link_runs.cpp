// The links of every reach as one contiguous run per direction (compressed
// rows), in load order within a run, with what the walks need of each link:
// its far end and its kind, and per reach the link its mainstem walk takes.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "base/bits.h"
#include "flow/cleared.h"
#include "flow/link_runs.h"

namespace {

constexpr size_t kChunk = size_t{1} << 16;

// The N01 choice: the last main-kind link of the run; failing that the
// last 709 link at level exactly 1; failing that the first link, so that a
// reach some link leaves is never a dead end.
struct DownstreamChooser {
  uint32_t main = kNoReach, level_one = kNoReach, first = kNoReach;
  void see(uint32_t p, int32_t code, int32_t level) {
    if (first == kNoReach) first = p;
    if (code == kFlowCodeConnector || (code == kFlowCodeNetwork && level == 0)) main = p;
    else if (code == kFlowCodeNetwork && level == 1) level_one = p;
  }
  uint32_t chosen() const { return main != kNoReach ? main : level_one != kNoReach ? level_one : first; }
  static constexpr bool kChooses = true;
};

// The N02 choice: a 714 link replaces any earlier choice; a 709 link
// replaces it only when its level is below the lowest 709 level met so far
// (starting at 999), so of equal lowest levels the first stays chosen.
// Other codes never qualify.
struct UpstreamChooser {
  uint32_t choice = kNoReach;
  int32_t lowest = 999;
  void see(uint32_t p, int32_t code, int32_t level) {
    if (code == kFlowCodeConnector) {
      choice = p;
    } else if (code == kFlowCodeNetwork && level < lowest) {
      choice = p;
      lowest = level;
    }
  }
  uint32_t chosen() const { return choice; }
  static constexpr bool kChooses = true;
};

// Turns the ordinals of the runs of reaches [lo, hi) into far ends and
// kinds, and makes each reach's mainstem choice. One pass over the links in
// run order, so that the records of links some way ahead start loading
// whatever the runs' lengths.
// For runs whose mainstem walk no caller takes: nothing is chosen.
struct NoChooser {
  void see(uint32_t, int32_t, int32_t) {}
  static constexpr bool kChooses = false;
  uint32_t chosen() const { return kNoReach; }
};

template <class Chooser>
void gather_reaches(const RunInput &in, uint32_t lo, uint32_t hi, bool sort_runs, LinkRuns &runs) {
  const uint32_t *begin = runs.begin.get();
  uint32_t *order = runs.far.get();  // ordinals, turned into far ends in place
  // Runs filled by threads at once are put back in load order first.
  if (sort_runs) {
    for (uint32_t r = lo; r < hi; ++r) {
      const uint32_t b = begin[r], e = begin[r + 1];
      if (e - b > 1 && !std::is_sorted(order + b, order + e)) std::sort(order + b, order + e);
    }
  }
  constexpr uint32_t kAhead = 32;
  const uint32_t last = begin[hi];
  uint32_t r = lo;
  Chooser chooser;
  auto finish_reach = [&] {
    if constexpr (Chooser::kChooses) {
      const uint32_t chosen = chooser.chosen();
      runs.main[r] = chosen == kNoReach ? kNoReach : order[chosen];
      chooser = Chooser{};
    }
    ++r;
  };
  for (uint32_t p = begin[lo]; p < last; ++p) {
    while (begin[r + 1] <= p) finish_reach();
    if (p + kAhead < last) {
      const size_t ahead = order[p + kAhead];
      prefetch(&in.far_end[ahead]);
      prefetch(&in.flow_code[ahead]);
      prefetch(&in.branch_level[ahead]);
    }
    const size_t i = order[p];
    const int32_t code = in.flow_code[i], level = in.branch_level[i];
    order[p] = static_cast<Reach>(in.far_end[i]);
    runs.kind[p] = link_kind(code, level);
    chooser.see(p, code, level);
  }
  while (r < hi) finish_reach();
}

template <class Chooser>
void gather_runs(const RunInput &in, uint32_t slots, WorkerCrew &crew, bool sort_runs, LinkRuns &runs) {
  const size_t chunks = (static_cast<size_t>(slots) + kChunk - 1) / kChunk;
  run_parallel(crew, chunks, [&](size_t c) {
    const uint32_t lo = static_cast<uint32_t>(c * kChunk);
    const uint32_t hi = static_cast<uint32_t>(std::min<size_t>(slots, (c + 1) * kChunk));
    gather_reaches<Chooser>(in, lo, hi, sort_runs, runs);
  });
  if constexpr (Chooser::kChooses) runs.main[slots] = kNoReach;
}

// Turns the counts in `begin` into sums: each entry the sum of itself and
// those before it. By the threads in stretches, each summing its own, then
// adding what the stretches before it hold.
void sum_counts(uint32_t *begin, size_t entries, WorkerCrew &crew) {
  const size_t stretches = (entries + kChunk - 1) / kChunk;
  std::vector<uint32_t> totals(stretches + 1, 0);
  run_parallel(crew, stretches, [&](size_t c) {
    const size_t hi = std::min(entries, (c + 1) * kChunk);
    uint32_t sum = 0;
    for (size_t r = c * kChunk; r < hi; ++r) sum += begin[r];
    totals[c + 1] = sum;
  });
  for (size_t c = 0; c < stretches; ++c) totals[c + 1] += totals[c];
  run_parallel(crew, stretches, [&](size_t c) {
    const size_t hi = std::min(entries, (c + 1) * kChunk);
    uint32_t sum = totals[c];
    for (size_t r = c * kChunk; r < hi; ++r) begin[r] = sum += begin[r];
  });
}

}  // namespace

void build_link_runs(const RunInput &in, size_t links, uint32_t slots, WorkerCrew &crew, bool downstream,
                     bool mainstem, LinkRuns &runs) {
  // begin has one entry past the extra slot that stands for a start the
  // table does not hold, whose run is empty.
  const size_t entries = static_cast<size_t>(slots) + 2;
  runs.begin = cleared_array<uint32_t>(entries, crew);
  uint32_t *begin = runs.begin.get();
  const size_t chunks = (links + kChunk - 1) / kChunk;
  // Placing links from several threads needs atomic cursors and a sort of
  // each run afterwards: on fewer than three threads that costs more than
  // it saves (measured on 3M links), and one thread places in load order.
  const bool shared = crew.workers() > 2 && chunks > 1;
  WorkerCrew alone(1);
  WorkerCrew &placers = shared ? crew : alone;

  // Count each run two entries on: summed, an entry then holds the start of
  // the run before it, which is the cursor that places that run's links,
  // and once they are placed it holds its own run's start.
  constexpr size_t kAhead = 32;
  run_parallel(placers, chunks, [&](size_t c) {
    const size_t hi = std::min(links, (c + 1) * kChunk);
    for (size_t i = c * kChunk; i < hi; ++i) {
      if (i + kAhead < hi) prefetch(&begin[in.key_end[i + kAhead] + 2]);
      const int64_t key = in.key_end[i];
      if (key == 0) continue;  // reach 0 is no reach: its runs stay empty
      if (shared) std::atomic_ref<uint32_t>(begin[key + 2]).fetch_add(1, std::memory_order_relaxed);
      else ++begin[key + 2];
    }
  });
  sum_counts(begin, entries, placers);
  const uint32_t total = begin[entries - 1];

  // Place each link's ordinal at its run's cursor, begin[key + 1], which
  // ends at the next run's start.
  // One thread places the links in load order, so its runs need no sort.
  runs.far = uninitialized_array<Reach>(total);
  runs.kind = uninitialized_array<uint8_t>(total);
  if (mainstem) runs.main = uninitialized_array<Reach>(entries);
  uint32_t *order = runs.far.get();
  if (!shared && !mainstem) {
    // Placed in load order with nothing to choose, each link can take its
    // far end and kind at once, read in order here instead of by ordinal
    // at random in a pass of its own.
    for (size_t i = 0; i < links; ++i) {
      if (i + kAhead < links) {
        prefetch(&begin[in.key_end[i + kAhead] + 1]);
        prefetch(&order[begin[in.key_end[i + kAhead / 2] + 1]]);
      }
      const int64_t key = in.key_end[i];
      if (key == 0) continue;
      const uint32_t p = begin[key + 1]++;
      order[p] = static_cast<Reach>(in.far_end[i]);
      runs.kind[p] = link_kind(in.flow_code[i], in.branch_level[i]);
    }
    return;
  }
  run_parallel(placers, chunks, [&](size_t c) {
    const size_t hi = std::min(links, (c + 1) * kChunk);
    for (size_t i = c * kChunk; i < hi; ++i) {
      if (i + kAhead < hi) prefetch(&begin[in.key_end[i + kAhead] + 1]);
      const int64_t key = in.key_end[i];
      if (key == 0) continue;
      const uint32_t p = shared ? std::atomic_ref<uint32_t>(begin[key + 1]).fetch_add(1, std::memory_order_relaxed)
                                : begin[key + 1]++;
      order[p] = static_cast<uint32_t>(i);
    }
  });
  if (!mainstem) gather_runs<NoChooser>(in, slots, crew, shared, runs);
  else if (downstream) gather_runs<DownstreamChooser>(in, slots, crew, shared, runs);
  else gather_runs<UpstreamChooser>(in, slots, crew, shared, runs);
}


void build_run_heads(uint32_t slots, WorkerCrew &crew, LinkRuns &runs) {
  const uint32_t *begin = runs.begin.get();
  const size_t reaches = static_cast<size_t>(slots) + 1;
  runs.heads = uninitialized_array<RunHead>(reaches);
  // Where a walk most likely steps from each reach: the far end of its
  // first main-kind link (0 for none). The step after that is what a head
  // names in `after`.
  std::unique_ptr<Reach[]> step = uninitialized_array<Reach>(reaches);
  const size_t chunks = (reaches + kChunk - 1) / kChunk;
  run_parallel(crew, chunks, [&](size_t c) {
    const uint32_t hi = static_cast<uint32_t>(std::min(reaches, (c + 1) * kChunk));
    for (uint32_t r = static_cast<uint32_t>(c * kChunk); r < hi; ++r) {
      RunHead &h = runs.heads[r];
      const uint32_t b = begin[r], n = begin[r + 1] - begin[r];
      // A run too long for the count's bits is measured from begin.
      h.count = std::min(n, kCountMask);
      h.far[0] = n > 0 ? runs.far[b] : 0;
      h.far[1] = n > 1 ? runs.far[b + 1] : 0;
      if (n > 0) h.count |= static_cast<uint32_t>(runs.kind[b]) << kKindShift0;
      if (n > 1) h.count |= static_cast<uint32_t>(runs.kind[b + 1]) << kKindShift1;
      Reach first_main = 0;
      for (uint32_t p = b; p < b + n && first_main == 0; ++p)
        if (runs.kind[p] == kMainLink) first_main = runs.far[p];
      step[r] = first_main;
    }
  });
  run_parallel(crew, chunks, [&](size_t c) {
    const uint32_t hi = static_cast<uint32_t>(std::min(reaches, (c + 1) * kChunk));
    constexpr uint32_t kAhead = 16;
    for (uint32_t r = static_cast<uint32_t>(c * kChunk); r < hi; ++r) {
      if (r + kAhead < hi) prefetch(&step[step[r + kAhead]]);
      runs.heads[r].after = step[step[r]];
    }
  });
}
