// The branching walks: upstream with every tributary (N03) and downstream
// with every divergence (N04). One algorithm; the walks differ in the runs
// they take, the admission test, the queue and the log, which a policy
// gives, so that the hot loop is the same machine code either way.
#include "walk_output.h"

namespace {

// The walks are chains of cache misses on tables far larger than the
// cache: what a reach's pass will read starts loading when the reach is
// seen, and entries further down the queue as one is taken.
inline void prefetch_reach(const LinkRuns &runs, const ReachSet &visited, Reach r) {
  prefetch(&runs.begin[r]);
  prefetch(&visited.bits[r >> 6]);
}

inline void prefetch_run(const LinkRuns &runs, Reach r) {
  const uint32_t b = runs.begin[r];
  prefetch(&runs.far[b]);
  prefetch(&runs.kind[b]);
}

// N03: the admission test is the pending list: a reach queued once,
// waiting or taken, is neither chosen nor queued again, but a reach reached
// again by a braid is walked again, and its links count against the budget
// again. That budget is what ends the walk on a cycle.
struct Tributaries {
  static constexpr uint8_t kErrorBit = 4;
  ReachSet &pending;
  const std::vector<Reach> &queue() const { return pending.held; }
  void begin(WalkState &state) { clear_reach_set(state.visited); }
  void stand(Reach) {}
  void log(WalkOutput &, int64_t) {}
  bool refused(Reach far) const { return set_has(pending, far); }
  void put(Reach far) { set_add(pending, far); }
  bool passed_over(Reach) const { return false; }
};

// N04: the walk admits a reach it has not stood on itself, whatever earlier
// walks of the call output, so that divergences below their reaches are
// still found; whether a reach is output is still the visited list's
// answer. A reach queued twice is walked once: later copies are passed
// over, so each link is examined at most once.
struct Divergences {
  static constexpr uint8_t kErrorBit = 8;
  ReachSet &stood;
  std::vector<Reach> &list;
  const std::vector<Reach> &queue() const { return list; }
  void begin(WalkState &) {
    list.clear();
    clear_reach_set(stood);
  }
  void stand(Reach r) { set_add(stood, r); }
  void log(WalkOutput &out, int64_t id) { log_walk(out, Message::kOutputRoid, {id}); }
  bool refused(Reach far) const { return set_has(stood, far); }
  void put(Reach far) { list.push_back(far); }
  bool passed_over(Reach r) const { return set_has(stood, r); }
};

template <class Policy>
void walk_branching(const Network &net, const LinkRuns &runs, WalkState &state, Reach start,
                    WalkOutput &out, Policy policy) {
  policy.begin(state);
  const std::vector<Reach> &queue = policy.queue();
  const int64_t budget = walk_budget(net);
  ReachSet &visited = state.visited;
  Reach current = start;
  int64_t cursor = -1;
  int64_t links = 0;
  while (cursor < static_cast<int64_t>(queue.size()) && links <= budget) {
    policy.stand(current);
    if (set_add(visited, current)) {
      const int64_t id = label_of(net, state, current);
      policy.log(out, id);
      output_reach(out, id);
    }
    uint32_t p = runs.begin[current];
    const uint32_t end = runs.begin[current + 1];
    // Choosing reach 0 chooses nothing, so a later main link still can.
    current = 0;
    for (; p < end && links <= budget; ++p, ++links) {
      const uint8_t kind = runs.kind[p];
      if (kind == kOtherLink) continue;
      const Reach far = runs.far[p];
      prefetch_reach(runs, visited, far);
      if (policy.refused(far)) continue;
      if (kind == kMainLink && current == 0) {
        current = far;
      } else {
        policy.put(far);
      }
    }
    if (current != 0) {
      prefetch_run(runs, current);
      continue;
    }
    const int64_t size = static_cast<int64_t>(queue.size());
    do {
      ++cursor;
    } while (cursor < size && policy.passed_over(queue[static_cast<size_t>(cursor)]));
    if (cursor < size) {
      current = queue[static_cast<size_t>(cursor)];
      if (cursor + 8 < size) prefetch_reach(runs, visited, queue[static_cast<size_t>(cursor + 8)]);
      if (cursor + 4 < size) prefetch_run(runs, queue[static_cast<size_t>(cursor + 4)]);
    }
  }
  if (links > budget) {
    log_walk(out, Message::kNavigationError);
    out.navigation_errors |= Policy::kErrorBit;
  }
}

}  // namespace

void walk_upstream_tributaries(const Network &net, WalkState &state, Reach start, WalkOutput &out) {
  walk_branching(net, net.up, state, start, out, Tributaries{state.pending});
}

void walk_downstream_divergences(const Network &net, WalkState &state, Reach start, WalkOutput &out) {
  walk_branching(net, net.down, state, start, out, Divergences{state.stood, state.divergences});
}
