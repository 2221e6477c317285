// The branching walks: upstream with every tributary (N03) and downstream
// with every divergence (N04). One algorithm; the walks differ in the runs
// they take, the admission test, the queue and the log, which a policy
// gives, so that the hot loop is the same machine code either way.
#include "navigation/walk_output.h"

namespace {

// The walks are chains of cache misses on tables far larger than the
// cache: what a reach's pass will read (its run head, its visited bit)
// starts loading when the reach is seen, and the same for entries further
// down the queue as one is taken.
inline void prefetch_reach(const LinkRuns &runs, const ReachSet &visited, Reach r) {
  if (runs.heads != nullptr) prefetch(&runs.heads[r]);
  prefetch(&visited.bits[r >> 6]);
}

// The bits a walk tests as it stands on a reach and examines its links:
// the reach's visited bit, and the admission bits of its far ends. Each
// set is a bit a reach, several megabytes on a national network, so a
// test there is a miss of its own unless loaded ahead with the head; sets
// that stay in a core's own cache are not worth the loads.
struct WalkBits {
  const uint64_t *visited;
  const uint64_t *admitted;
  bool ahead;  // the sets are large enough to be loaded ahead
};
constexpr size_t kBitsAheadWords = size_t{1} << 16;  // 512 KiB a set

// How far down the queue an entry's run head and visited bit start loading.
constexpr int64_t kQueueAhead = 64;

inline void prefetch_rest(const LinkRuns &runs, Reach r) {
  if (runs.heads == nullptr) return;
  if ((runs.heads[r].count & kCountMask) > 2) prefetch(&runs.begin[r]);
}

// The reach a walk most likely steps to from a reach with this head: the
// far end of the first of its two inline links that is main-kind, or 0.
inline Reach likely_step(const RunHead &head) {
  const uint32_t n = head.count & kCountMask;
  const uint32_t kinds = head.count >> kKindShift0;
  if (n > 0 && (kinds & 3) == kMainLink && head.far[0] != 0) return head.far[0];
  if (n > 1 && ((kinds >> 2) & 3) == kMainLink) return head.far[1];
  return 0;
}

// Most reaches taken from the queue start a chain of a few main links, and
// each step of a chain waits on the head of the next. So the chains of the
// entries ahead in the queue load before they are taken, a few steps at a
// time: an entry's head loads kQueueAhead places ahead; at each later
// stage, kGap places nearer, the head reached so far (loaded a stage
// before) is read and the two reaches after it start loading. Only loads:
// what the walk chooses is its own test, made when it stands there, so a
// reach refused or a queue entry passed over costs a wasted load, nothing
// more.
class QueueScout {
 public:
  QueueScout(const LinkRuns &runs, WalkBits bits) : heads_(runs.heads.get()), bits_(bits) {}

  // The walk takes the entry at `cursor` of `queue`, of `size` entries.
  void take(const std::vector<Reach> &queue, int64_t cursor, int64_t size) {
    if (heads_ == nullptr) return;
    if (cursor + kFirst < size) {
      const int64_t at = cursor + kFirst;
      reached_[at & kMask] = queue[static_cast<size_t>(at)];
      advance(at);
    }
    for (int64_t stage = kFirst - kGap; stage > 0; stage -= kGap)
      if (cursor + stage < size) advance(cursor + stage);
  }

 private:
  static constexpr int64_t kFirst = kQueueAhead - 16;
  static constexpr int64_t kGap = 6;
  static constexpr int64_t kMask = 63;

  void advance(int64_t at) {
    Reach &r = reached_[at & kMask];
    if (r == 0) return;
    const RunHead &head = heads_[r];
    // The walk standing on r tests whether its far ends were admitted.
    if (bits_.ahead) {
      prefetch(&bits_.admitted[head.far[0] >> 6]);
      prefetch(&bits_.admitted[head.far[1] >> 6]);
    }
    const Reach next = likely_step(head);
    if (next == 0) {
      r = 0;
      return;
    }
    prefetch(&heads_[next]);
    prefetch(&heads_[head.after]);
    if (bits_.ahead) {
      prefetch(&bits_.visited[next >> 6]);
      prefetch(&bits_.visited[head.after >> 6]);
    }
    r = head.after;
  }

  const RunHead *heads_;
  WalkBits bits_;
  Reach reached_[kMask + 1] = {};
};

// Where a walk stands on the chain layout, and how far along its chain the
// run heads are loading: the walk loads kChainAhead reaches ahead, so that
// a chain costs what its lines cost, not a miss for every step.
class ChainAhead {
 public:
  ChainAhead(const LinkRuns &runs, const ChainLayout *layout, WalkBits bits)
      : heads_(runs.heads.get()),
        bits_(bits),
        order_(layout != nullptr && layout->size != 0 && heads_ != nullptr ? layout->order.get() : nullptr),
        place_(order_ != nullptr ? layout->place.get() : nullptr) {}

  bool used() const { return order_ != nullptr; }

  // The walk stands on `r`, which it reached by a link from the reach it
  // stood on before (`stepped`) or took from its queue.
  void stand(Reach r, bool stepped) {
    if (stepped && !last_ && (order_[at_ + 1] & ~kChainLast) == r) {
      ++at_;
      last_ = (order_[at_] & kChainLast) != 0;
    } else {
      enter(r);
    }
    if (live_ && loaded_ <= at_ + kChainAhead) load_next();
  }

  // Loads what taking `r` from the queue will read first, in two steps as
  // the queue moves towards it: its place, then its chain's first lines.
  void queue_far(Reach r) const { prefetch(&place_[r]); }
  void queue_near(Reach r) const { prefetch(&order_[place_[r]]); }

 private:
  static constexpr uint32_t kChainAhead = 16;

  void enter(Reach r) {
    at_ = place_[r];
    last_ = (order_[at_] & kChainLast) != 0;
    loaded_ = at_ + 1;
    live_ = !last_;
    while (live_ && loaded_ <= at_ + kChainAhead) load_next();
  }

  void load_next() {
    const Reach e = order_[loaded_++];
    // Reached by a main link, the reach is tested for admission as its
    // link is examined and for its visited bit as the walk stands on it.
    const Reach r = e & ~kChainLast;
    prefetch(&heads_[r]);
    if (bits_.ahead) {
      prefetch(&bits_.admitted[r >> 6]);
      prefetch(&bits_.visited[r >> 6]);
    }
    live_ = (e & kChainLast) == 0;
  }

  const RunHead *heads_;
  WalkBits bits_;
  const Reach *order_;
  const uint32_t *place_;
  uint32_t at_ = 0;
  uint32_t loaded_ = 0;  // the next place to load
  bool last_ = true;     // the reach at at_ ends its chain
  bool live_ = false;    // the chain goes on at loaded_
};

// N03: the admission test is the pending list: a reach queued once,
// waiting or taken, is neither chosen nor queued again, but a reach reached
// again by a braid is walked again, and its links count against the budget
// again. That budget is what ends the walk on a cycle.
struct Tributaries {
  ReachSet &pending;
  const std::vector<Reach> &queue() const { return pending.held; }
  void begin(WalkState &state) { clear_reach_set(state.visited); }
  void stand(Reach) {}
  static void output(const Network &, WalkState &state, WalkOutput &out, Reach) { output_later(state, out); }
  bool refused(Reach far) const { return set_has(pending, far); }
  const ReachSet &admitted() const { return pending; }
  void put(Reach far) { set_add(pending, far); }
  bool passed_over(Reach) const { return false; }
};

// N04: the walk admits a reach it has not stood on itself, whatever earlier
// walks of the call output, so that divergences below their reaches are
// still found; whether a reach is output is still the visited list's
// answer. A reach queued twice is walked once: later copies are passed
// over, so each link is examined at most once.
struct Divergences {
  ReachSet &stood;
  std::vector<Reach> &list;
  const std::vector<Reach> &queue() const { return list; }
  void begin(WalkState &) {
    list.clear();
    clear_reach_set(stood);
  }
  void stand(Reach r) { set_add(stood, r); }
  static void output(const Network &net, WalkState &state, WalkOutput &out, Reach r) {
    const int64_t id = label_of(net, state, r);
    log_walk(out, Message::kOutputRoid, {id});
    output_reach(out, id);
  }
  bool refused(Reach far) const { return set_has(stood, far); }
  const ReachSet &admitted() const { return stood; }
  void put(Reach far) { list.push_back(far); }
  bool passed_over(Reach r) const { return set_has(stood, r); }
};

// Walks from `start`; returns whether the walk passed its budget.
template <class Policy>
bool walk_branching(const Network &net, const LinkRuns &runs, WalkState &state, Reach start,
                    WalkOutput &out, Policy policy, const ChainLayout *layout) {
  policy.begin(state);
  const std::vector<Reach> &queue = policy.queue();
  const int64_t budget = walk_budget(net);
  ReachSet &visited = state.visited;
  Reach current = start;
  int64_t cursor = -1;
  int64_t links = 0;
  const bool built = runs.heads != nullptr;
  // Looks at the watch every kCancelLookEvery links examined: one
  // comparison a reach. Every reach stood on after the start came by a link
  // examined, so no more reaches than that pass between two looks either.
  int64_t next_look = kCancelLookEvery;
  const WalkBits bits{visited.bits.get(), policy.admitted().bits.get(), visited.words >= kBitsAheadWords};
  ChainAhead ahead(runs, layout, bits);
  QueueScout scout(runs, bits);
  bool stepped = false;
  while (cursor < static_cast<int64_t>(queue.size()) && links <= budget) {
    if (links >= next_look) {
      next_look = links + kCancelLookEvery;
      stop_if_cancelled(out.cancel);
    }
    policy.stand(current);
    if (ahead.used()) ahead.stand(current, stepped);
    if (set_add(visited, current)) Policy::output(net, state, out, current);
    static constexpr RunHead kNoRun{0, {0, 0}, 0};
    const RunHead &head = built ? runs.heads[current] : kNoRun;
    if (built) prefetch(&runs.heads[head.after]);
    uint32_t n = head.count & kCountMask;
    const uint32_t base = n > 2 ? runs.begin[current] : 0;
    if (n == kCountMask) n = runs.begin[current + 1] - base;
    const uint32_t kinds = head.count >> kKindShift0;
    const Reach firsts[2] = {head.far[0], head.far[1]};
    // Choosing reach 0 chooses nothing, so a later main link still can.
    current = 0;
    for (uint32_t p = 0; p < n && links <= budget; ++p, ++links) {
      const uint8_t kind = p < 2 ? static_cast<uint8_t>((kinds >> (2 * p)) & 3) : runs.kind[base + p];
      if (kind == kOtherLink) continue;
      const Reach far = p < 2 ? firsts[p] : runs.far[base + p];
      // A branch is taken from the queue much later: only a main-kind
      // link's far end is the likely next stand, worth its head now.
      prefetch(&visited.bits[far >> 6]);
      if (kind == kMainLink && built) prefetch(&runs.heads[far]);
      if (policy.refused(far)) continue;
      if (kind == kMainLink && current == 0) {
        current = far;
      } else {
        policy.put(far);
      }
    }
    stepped = current != 0;
    if (stepped) continue;
    const int64_t size = static_cast<int64_t>(queue.size());
    do {
      ++cursor;
    } while (cursor < size && policy.passed_over(queue[static_cast<size_t>(cursor)]));
    if (cursor < size) {
      current = queue[static_cast<size_t>(cursor)];
      if (cursor + kQueueAhead < size) prefetch_reach(runs, visited, queue[static_cast<size_t>(cursor + kQueueAhead)]);
      if (cursor + 16 < size) prefetch_rest(runs, queue[static_cast<size_t>(cursor + 16)]);
      scout.take(queue, cursor, size);
      if (ahead.used()) {
        if (cursor + 32 < size) ahead.queue_far(queue[static_cast<size_t>(cursor + 32)]);
        if (cursor + 16 < size) ahead.queue_near(queue[static_cast<size_t>(cursor + 16)]);
      }
    }
  }
  return links > budget;
}

// The reaches that waited are written before the walk's error is logged.
void end_walk(WalkOutput &out, bool over_budget) {
  if (!over_budget) return;
  log_walk(out, Message::kNavigationError);
  out.navigation_errors |= out.walk;
}

}  // namespace

void walk_upstream_tributaries(const Network &net, WalkState &state, Reach start, WalkOutput &out) {
  struct Walk {
    const Network &net;
    WalkState &state;
    Reach start;
    WalkOutput &out;
    bool over_budget = false;
  } walk{net, state, start, out};
  // The walk's two lists take room once, the most they can hold, on huge
  // pages where the system has them: grown as they fill, they would be
  // copied and faulted in again at each doubling.
  reserve_large(state.visited.held, state.reaches);
  reserve_large(state.pending.held, state.reaches);
  walk_then_write(net, state, out, [](void *context) {
    Walk &w = *static_cast<Walk *>(context);
    w.over_budget = walk_branching(w.net, w.net.up, w.state, w.start, w.out, Tributaries{w.state.pending}, w.out.chains);
  }, &walk);
  end_walk(out, walk.over_budget);
}

void walk_downstream_divergences(const Network &net, WalkState &state, Reach start, WalkOutput &out) {
  // Every reach it outputs is written as it goes, with its log line.
  end_walk(out, walk_branching(net, net.down, state, start, out, Divergences{state.stood, state.divergences}, nullptr));
}
