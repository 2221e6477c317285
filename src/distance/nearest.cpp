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

}  // namespace

void nearest_targets(const Network &net, const double *length, const int64_t *starts,
                     size_t start_count, const int64_t *targets, size_t target_count,
                     const NearestQuery &query, NearestAnswers &answers) {
  answers = NearestAnswers();
  const uint32_t k = std::max<uint32_t>(query.k, 1);
  const TargetSet set = target_set(net, targets, target_count);
  ReachLabels labels(k, net.slots);
  // A start looking down finds the targets below it: from the targets the
  // pass runs up, and each link costs the reach it arrives at, which is the
  // reach a walk from the start leaves.
  const LinkRuns &runs = query.direction == Direction::kDown ? net.up : net.down;
  std::vector<Label> items;
  BasicMinHeap<Label, ByDistanceThenRank> heap(items);
  for (uint32_t t = 0; t < set.reach.size(); ++t) heap.push({0, t, set.reach[t]});
  while (!heap.empty()) {
    const Label e = heap.pop();
    if (e.distance > query.max_distance) break;
    const Reach r = e.reach;
    if (labels.count[r] >= k || labels.holds(r, e.rank)) continue;
    const size_t place = size_t{r} * k + labels.count[r]++;
    labels.rank[place] = e.rank;
    labels.distance[place] = e.distance;
    if (runs.begin == nullptr) continue;
    for (uint32_t p = runs.begin[r]; p < runs.begin[r + 1]; ++p) {
      const Reach far = runs.far[p];
      if (runs.kind[p] == kOtherLink || far == 0 || labels.count[far] >= k) continue;
      const double next = e.distance + (length == nullptr ? 1.0 : length[far]);
      if (next > query.max_distance) continue;
      heap.push({next, e.rank, far});
    }
  }

  answers.offset.reserve(start_count + 1);
  answers.offset.push_back(0);
  for (size_t s = 0; s < start_count; ++s) {
    const int64_t id = network_id(net, starts[s]);
    const Reach r = id == 0 ? kNoReach : find_reach(net, id);
    if (r != kNoReach) {
      const size_t base = size_t{r} * k;
      for (uint32_t i = 0; i < labels.count[r]; ++i) {
        answers.target.push_back(net.ids[set.reach[labels.rank[base + i]]]);
        answers.distance.push_back(labels.distance[base + i]);
      }
    } else if (id != 0 && set.absent.count(id) != 0) {
      answers.target.push_back(id);
      answers.distance.push_back(0);
    }
    answers.offset.push_back(static_cast<int64_t>(answers.target.size()));
  }
}
