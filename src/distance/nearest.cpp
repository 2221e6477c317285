// The nearest targets of many starts, in one pass: a least-total search
// that starts from every target at once and runs over the reversed links,
// so that each reach learns its k nearest targets once, whatever the number
// of starts. A reach keeps a label (target, distance) for each of its k
// nearest; labels arrive in order of (distance, target id), so the first k
// distinct targets to arrive are the answer, and a reach that is full passes
// nothing more on: whatever would reach a reach beyond it through it is
// beaten there by the k it already holds.
#include <algorithm>
#include <limits>
#include <unordered_set>

#include "distance.h"
#include "distance_heap.h"
#include "run_state.h"

namespace {

struct Label {
  double distance;
  uint32_t rank;  // the target's place in id order
  Reach reach;
};

struct ByDistanceThenRank {
  bool operator()(const Label &a, const Label &b) const {
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.rank < b.rank;
  }
};

// The targets: the reaches among them in id order, and the ids that no
// link names, which only a start of the same id can find.
struct TargetSet {
  std::vector<Reach> reach;  // by rank
  std::unordered_set<int64_t> absent;
};

TargetSet target_set(const Network &net, const int64_t *targets, size_t count) {
  TargetSet set;
  std::vector<int64_t> ids;
  ids.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const int64_t id = network_id(net, targets[i]);
    if (id == 0) continue;
    if (find_reach(net, id) == kNoReach) set.absent.insert(id);
    else ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  set.reach.reserve(ids.size());
  for (int64_t id : ids) set.reach.push_back(find_reach(net, id));
  return set;
}

// The links of reach r that a pass follows, 709 and 714 and never into
// reach 0, through the run heads where the network has them: one line a
// reach for the common run of one or two links.
template <class F>
inline void for_each_followed(const LinkRuns &runs, Reach r, F &&f) {
  if (runs.heads != nullptr) {
    const RunHead &head = runs.heads[r];
    uint32_t n = head.count & kCountMask;
    const uint32_t kinds = head.count >> kKindShift0;
    for (uint32_t p = 0; p < n && p < 2; ++p)
      if (((kinds >> (2 * p)) & 3) != kOtherLink && head.far[p] != 0) f(head.far[p]);
    if (n <= 2) return;
    const uint32_t base = runs.begin[r];
    if (n == kCountMask) n = runs.begin[r + 1] - base;
    for (uint32_t p = base + 2; p < base + n; ++p)
      if (runs.kind[p] != kOtherLink && runs.far[p] != 0) f(runs.far[p]);
    return;
  }
  if (runs.begin == nullptr) return;
  for (uint32_t p = runs.begin[r]; p < runs.begin[r + 1]; ++p)
    if (runs.kind[p] != kOtherLink && runs.far[p] != 0) f(runs.far[p]);
}

// The labels of every reach: k places each.
struct ReachLabels {
  uint32_t k;
  std::vector<uint32_t> count;
  std::vector<uint32_t> rank;
  std::vector<double> distance;

  ReachLabels(uint32_t places, uint32_t slots)
      : k(places), count(slots, 0), rank(size_t{slots} * places), distance(size_t{slots} * places) {}

  bool holds(Reach r, uint32_t target) const {
    const size_t base = size_t{r} * k;
    for (uint32_t i = 0; i < count[r]; ++i)
      if (rank[base + i] == target) return true;
    return false;
  }
};

// k nearest: a reach takes the first k distinct targets to arrive.
void label_k_nearest(const double *length, const LinkRuns &runs, const TargetSet &set,
                     double max_distance, const CancelWatch &cancel, ReachLabels &labels) {
  const uint32_t k = labels.k;
  std::vector<Label> items;
  BasicMinHeap<Label, ByDistanceThenRank> heap(items);
  for (uint32_t t = 0; t < set.reach.size(); ++t) heap.push({0, t, set.reach[t]});
  uint32_t steps = 0;
  while (!heap.empty()) {
    if (++steps == kCancelLookEvery) {
      steps = 0;
      stop_if_cancelled(cancel);
    }
    const Label e = heap.pop();
    if (e.distance > max_distance) break;
    const Reach r = e.reach;
    if (labels.count[r] >= k || labels.holds(r, e.rank)) continue;
    const size_t place = size_t{r} * k + labels.count[r]++;
    labels.rank[place] = e.rank;
    labels.distance[place] = e.distance;
    for_each_followed(runs, r, [&](Reach far) {
      if (labels.count[far] >= k) return;
      const double next = e.distance + (length == nullptr ? 1.0 : length[far]);
      if (next > max_distance) return;
      heap.push({next, e.rank, far});
    });
  }
}

// The one nearest: a reach keeps the best (distance, rank) offered so far
// and is offered nothing that does not beat it, so each reach enters the
// heap about once; the first entry of a reach to leave the heap is its
// answer, the same label that the k pass gives first.
struct Offer {
  double distance;
  uint32_t rank;
  uint32_t settled;
};

void label_nearest(const double *length, const LinkRuns &runs, const TargetSet &set,
                   double max_distance, const CancelWatch &cancel, std::vector<Offer> &offer) {
  std::vector<Label> items;
  items.reserve(set.reach.size());
  BasicMinHeap<Label, ByDistanceThenRank> heap(items);
  for (uint32_t t = 0; t < set.reach.size(); ++t) {
    offer[set.reach[t]] = {0, t, 0};
    heap.push({0, t, set.reach[t]});
  }
  const ByDistanceThenRank before;
  uint32_t steps = 0;
  while (!heap.empty()) {
    if (++steps == kCancelLookEvery) {
      steps = 0;
      stop_if_cancelled(cancel);
    }
    const Label e = heap.pop();
    if (e.distance > max_distance) break;
    // The next reaches to leave are known now: start their lines loading.
    for (size_t i = 0; i < heap.size() && i < 3; ++i) {
      prefetch(&offer[heap.at(i).reach]);
      if (runs.heads != nullptr) prefetch(&runs.heads[heap.at(i).reach]);
    }
    Offer &here = offer[e.reach];
    if (here.settled != 0) continue;
    here.settled = 1;
    for_each_followed(runs, e.reach, [&](Reach far) {
      const double next = e.distance + (length == nullptr ? 1.0 : length[far]);
      Offer &there = offer[far];
      if (next > max_distance || !before(Label{next, e.rank, far}, Label{there.distance, there.rank, far}))
        return;
      there.distance = next;
      there.rank = e.rank;
      heap.push({next, e.rank, far});
    });
  }
}

}  // namespace

void nearest_targets(const Network &net, const double *length, const int64_t *starts,
                     size_t start_count, const int64_t *targets, size_t target_count,
                     const NearestQuery &query, NearestAnswers &answers) {
  answers = NearestAnswers();
  const uint32_t k = std::max<uint32_t>(query.k, 1);
  const TargetSet set = target_set(net, targets, target_count);
  const int workers = query.workers > 0 ? query.workers : worker_count();
  // The starts' reaches, found while nothing else needs the threads.
  std::vector<Reach> start_reach(start_count);
  constexpr size_t kStartChunk = 1 << 14;
  run_parallel(workers, (start_count + kStartChunk - 1) / kStartChunk, [&](size_t c) {
    const size_t end = std::min(start_count, (c + 1) * kStartChunk);
    for (size_t s = c * kStartChunk; s < end; ++s) {
      const int64_t id = network_id(net, starts[s]);
      start_reach[s] = id == 0 ? kNoReach : find_reach(net, id);
    }
  });
  // A start looking down finds the targets below it: from the targets the
  // pass runs up, and each link costs the reach it arrives at, which is the
  // reach a walk from the start leaves.
  const LinkRuns &runs = query.direction == Direction::kDown ? net.up : net.down;
  std::vector<Offer> offer;
  ReachLabels labels(k == 1 ? 0 : k, k == 1 ? 0 : net.slots);
  if (k == 1) {
    offer.assign(net.slots, {std::numeric_limits<double>::infinity(), UINT32_MAX, 0});
    label_nearest(length, runs, set, query.max_distance, query.cancel, offer);
  } else {
    label_k_nearest(length, runs, set, query.max_distance, query.cancel, labels);
  }
  auto labels_of = [&](Reach r) -> uint32_t { return k == 1 ? offer[r].settled : labels.count[r]; };

  // Each start's row count, then the rows, filled in place.
  answers.offset.resize(start_count + 1);
  answers.offset[0] = 0;
  for (size_t s = 0; s < start_count; ++s) {
    const Reach r = start_reach[s];
    int64_t rows = 0;
    if (r != kNoReach) rows = labels_of(r);
    else if (set.absent.count(network_id(net, starts[s])) != 0) rows = 1;
    answers.offset[s + 1] = answers.offset[s] + rows;
  }
  const auto total = static_cast<size_t>(answers.offset[start_count]);
  answers.target.resize(total);
  answers.distance.resize(total);
  run_parallel(workers, (start_count + kStartChunk - 1) / kStartChunk, [&](size_t c) {
    const size_t end = std::min(start_count, (c + 1) * kStartChunk);
    for (size_t s = c * kStartChunk; s < end; ++s) {
      auto place = static_cast<size_t>(answers.offset[s]);
      const auto last = static_cast<size_t>(answers.offset[s + 1]);
      const Reach r = start_reach[s];
      if (place == last) continue;
      if (r == kNoReach) {  // an id that no link names, and a target itself
        answers.target[place] = network_id(net, starts[s]);
        answers.distance[place] = 0;
      } else if (k == 1) {
        answers.target[place] = net.ids[set.reach[offer[r].rank]];
        answers.distance[place] = offer[r].distance;
      } else {
        for (size_t i = 0; place < last; ++i, ++place) {
          answers.target[place] = net.ids[set.reach[labels.rank[size_t{r} * k + i]]];
          answers.distance[place] = labels.distance[size_t{r} * k + i];
        }
      }
    }
  });
}
