// The nearest targets of many starts, in one pass: a least-total search
// that starts from every target at once and runs over the reversed links,
// so that each reach learns its k nearest targets once, whatever the number
// of starts. A reach keeps a label (target, distance, the reach the label
// came through) for each of its k nearest; labels arrive in order of
// (distance, target id), so the first k distinct targets to arrive are the
// answer, and a reach that is full passes nothing more on: whatever would
// reach a reach beyond it through it is beaten there by the k it holds.
//
// The pass sums each chain from the target end, but a distance is the sum
// taken from the start outwards, as a walk from the start takes it, and the
// two differ in the last bits. So every answer is summed again from its
// start along the chain its label came through. Where the pass met another
// offer so close to a label that rounding could put it first, the start is
// answered by a walk of its own instead: both then give the walk's value,
// bit for bit. Without lengths every sum is a whole number and exact.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "distance/distance.h"
#include "distance/distance_heap.h"
#include "distance/followed_links.h"
#include "base/bits.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr uint32_t kNoRank = UINT32_MAX;

struct Label {
  double distance;
  uint32_t rank;  // the target's place in id order
  Reach reach;
  Reach via;      // the reach that offered it, one step nearer the target; kNoReach at the target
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

// How close two sums taken in different orders may lie: a chain of n
// lengths summed either way is within n units in the last place of its
// exact total, and no chain is longer than the network. Twice that for
// each of the two sums compared, and twice again to spare.
double rounding_margin(const Network &net) {
  return 8.0 * static_cast<double>(net.slots) * 0x1p-53;
}

// The gap to the nearest offer a label beat, kept as a float no larger than
// it: a smaller gap only sends a start to its own walk.
inline float gap_below(double gap) {
  float f = static_cast<float>(gap);
  if (static_cast<double>(f) > gap) f = std::nextafter(f, 0.0f);
  return f;
}

// A label of a start whose total is `total` stands first whatever the
// rounding when the nearest offer it beat lies further than rounding can
// move either sum.
inline bool clear_of(float gap, double total, double margin) {
  if (std::isinf(gap)) return true;
  const double g = gap;
  return g > margin * (total + g);
}

// ---- The one nearest

// A reach keeps the best (distance, rank) offered so far and is offered
// nothing that does not beat it, so each reach enters the heap about once;
// the first entry of a reach to leave the heap is its answer, the same
// label that the k pass gives first.
struct Offer {
  double distance;
  uint32_t rank;
  Reach via;
  float gap;  // to the nearest offer beaten
  uint32_t settled;
};
constexpr Offer kNoOffer{kInfinity, kNoRank, kNoReach, std::numeric_limits<float>::infinity(), 0};

// An offer per reach. Tens of megabytes on a large network, so its pages
// are first touched by the threads, each filling its own piece.
class OfferTable {
 public:
  OfferTable() = default;
  OfferTable(size_t count, int workers) : slots_(uninitialized_array<Offer>(count)), count_(count) {
    constexpr size_t kChunk = size_t{1} << 16;
    run_parallel(workers, (count + kChunk - 1) / kChunk, [&](size_t c) {
      std::fill(&slots_[c * kChunk], &slots_[0] + std::min(count, (c + 1) * kChunk), kNoOffer);
    });
  }
  size_t size() const { return count_; }
  Offer &operator[](size_t r) { return slots_[r]; }
  const Offer &operator[](size_t r) const { return slots_[r]; }

 private:
  std::unique_ptr<Offer[]> slots_;
  size_t count_ = 0;
};

// A reach that one link arrives at is offered one label, so its first
// offer is final and it is settled at once, with no heap; only the targets
// and the reaches that several links arrive at wait in the heap, which is
// taken from when nothing else is left, so that its least entry is final.
// Each reach is offered the same labels from the same settled reaches in
// whatever order they come, so the labels, the gaps and the answers are
// those of a pass in order of (distance, target).
void label_nearest(const double *length, const LinkRuns &runs, const SingleArrivals &single,
                   const TargetSet &set, double limit, const CancelWatch &cancel,
                   OfferTable &offer) {
  std::vector<Label> items;
  items.reserve(set.reach.size());
  BasicMinHeap<Label, ByDistanceThenRank> heap(items);
  for (uint32_t t = 0; t < set.reach.size(); ++t) {
    offer[set.reach[t]].distance = 0;
    offer[set.reach[t]].rank = t;
    heap.push({0, t, set.reach[t], kNoReach});
  }
  const ByDistanceThenRank before;
  std::vector<Reach> ahead;  // offered once so far, not yet looked at
  double least_offer = kInfinity;  // of the offers made since the heap was last taken from
  const auto settle = [&](Reach r, double distance, uint32_t rank) {
    offer[r].settled = 1;
    for_each_followed(runs, r, [&](Reach far) {
      const double next = distance + (length == nullptr ? 1.0 : length[far]);
      least_offer = std::min(least_offer, next);
      if (next > limit) return;
      Offer &there = offer[far];
      if (there.rank == kNoRank) {  // the first offer: settled at once if it is the only one
        there.distance = next;
        there.rank = rank;
        there.via = r;
        ahead.push_back(far);
        return;
      }
      if (!before(Label{next, rank, far, r}, Label{there.distance, there.rank, far, 0})) {
        there.gap = std::min(there.gap, gap_below(next - there.distance));
        return;
      }
      // The label it replaces is now the nearest offer beaten.
      there.gap = gap_below(there.distance - next);
      there.distance = next;
      there.rank = rank;
      there.via = r;
      heap.push({next, rank, far, r});
    });
  };
  CancelLooks looks(cancel);
  for (;;) {
    // A reach's offers read the labels and lengths of its far ends, which
    // its run head names once it has loaded: they load in a second step.
    constexpr size_t kAhead = 32;
    for (size_t cursor = 0; cursor < ahead.size(); ++cursor) {
      looks.step();
      if (cursor + kAhead < ahead.size()) {
        const Reach soon = ahead[cursor + kAhead];
        prefetch(&offer[soon]);
        if (runs.heads != nullptr) prefetch(&runs.heads[soon]);
        single.prefetch_of(soon);
      }
      if (cursor + kAhead / 2 < ahead.size() && runs.heads != nullptr) {
        const RunHead &head = runs.heads[ahead[cursor + kAhead / 2]];
        for (uint32_t p = 0; p < (head.count & kCountMask) && p < 2; ++p) {
          prefetch_for_write(&offer[head.far[p]]);
          if (length != nullptr) prefetch(&length[head.far[p]]);
        }
      }
      const Reach r = ahead[cursor];
      const Offer &here = offer[r];
      if (here.settled != 0) continue;
      if (single.of(r)) settle(r, here.distance, here.rank);
      else heap.push({here.distance, here.rank, r, here.via});
    }
    ahead.clear();
    // Nothing left but the heap: its least entry is final, and so is every
    // entry below the least offer that settling those makes, since every
    // offer still to come is made from one of those offers or from a later
    // one. The targets, all at 0, leave at once so, and what they reach is
    // then walked side by side.
    bool settled_one = false;
    least_offer = kInfinity;
    while (!heap.empty() && (!settled_one || heap.at(0).distance < least_offer)) {
      looks.step();
      const Label e = heap.pop();
      if (e.distance > limit) break;
      // The next reaches to leave are known now: start their lines loading.
      for (size_t i = 0; i < heap.size() && i < 3; ++i) {
        prefetch(&offer[heap.at(i).reach]);
        if (runs.heads != nullptr) prefetch(&runs.heads[heap.at(i).reach]);
      }
      if (offer[e.reach].settled != 0) continue;
      settle(e.reach, e.distance, e.rank);
      settled_one = true;
    }
    if (!settled_one) return;
  }
}

// ---- The k nearest

// The labels of every reach: `k` places each, k no more than the targets.
struct ReachLabels {
  uint32_t k;
  std::vector<uint32_t> count;
  std::vector<uint32_t> rank;
  std::vector<double> distance;
  std::vector<Reach> via;
  std::vector<float> gap;       // per label: to the nearest other offer of its target
  std::vector<float> full_gap;  // per reach: to the nearest offer turned away once full

  ReachLabels(uint32_t places, uint32_t slots, bool gaps)
      : k(places), count(slots, 0), rank(size_t{slots} * places),
        distance(size_t{slots} * places), via(size_t{slots} * places) {
    if (gaps) {
      gap.assign(size_t{slots} * places, std::numeric_limits<float>::infinity());
      full_gap.assign(slots, std::numeric_limits<float>::infinity());
    }
  }

  // The place of `target` among the labels of r, or -1.
  int64_t place_of(Reach r, uint32_t target) const {
    const size_t base = size_t{r} * k;
    for (uint32_t i = 0; i < count[r]; ++i)
      if (rank[base + i] == target) return static_cast<int64_t>(base + i);
    return -1;
  }

  void turned_away(Reach r, double d) {
    if (full_gap.empty()) return;
    const double last = distance[size_t{r} * k + count[r] - 1];
    full_gap[r] = std::min(full_gap[r], gap_below(d - last));
  }
};

// k nearest: a reach takes the first k distinct targets to arrive.
void label_k_nearest(const double *length, const LinkRuns &runs, const TargetSet &set,
                     double limit, const CancelWatch &cancel, ReachLabels &labels) {
  const uint32_t k = labels.k;
  std::vector<Label> items;
  BasicMinHeap<Label, ByDistanceThenRank> heap(items);
  for (uint32_t t = 0; t < set.reach.size(); ++t) heap.push({0, t, set.reach[t], kNoReach});
  CancelLooks looks(cancel);
  while (!heap.empty()) {
    looks.step();
    const Label e = heap.pop();
    if (e.distance > limit) break;
    const Reach r = e.reach;
    if (labels.count[r] >= k) {
      labels.turned_away(r, e.distance);
      continue;
    }
    if (const int64_t held = labels.place_of(r, e.rank); held >= 0) {
      if (!labels.gap.empty()) {
        const auto at = static_cast<size_t>(held);
        labels.gap[at] = std::min(labels.gap[at], gap_below(e.distance - labels.distance[at]));
      }
      continue;
    }
    const size_t place = size_t{r} * k + labels.count[r]++;
    labels.rank[place] = e.rank;
    labels.distance[place] = e.distance;
    labels.via[place] = e.via;
    for_each_followed(runs, r, [&](Reach far) {
      const double next = e.distance + (length == nullptr ? 1.0 : length[far]);
      if (next > limit) return;
      if (labels.count[far] >= k) {
        labels.turned_away(far, next);
        return;
      }
      heap.push({next, e.rank, far, r});
    });
  }
}

// ---- Sums from the starts, for the one nearest

// What a step along the chain of a reach's label needs, in one line: the
// length the walk leaves it by, the next reach, and the largest start total
// for which the offer that the label beat here cannot take its place.
struct Hop {
  double length;
  Reach via;
  float clear_below;
};

// The hops by reach, or, with `place`, at the place of each reach on the
// network's chains: a chain from a start mostly runs down or up a chain of
// main links, and there the hops it takes lie side by side, four to a line.
std::unique_ptr<Hop[]> hops_of(const OfferTable &offer, const double *length, double margin,
                         const uint32_t *place, int workers) {
  // A layout has a place for the extra slot too.
  // Every place a chain can step to is written: the extra slot's, which
  // no reach's label comes through, alone is left.
  std::unique_ptr<Hop[]> hops = uninitialized_array<Hop>(offer.size() + (place != nullptr ? 1 : 0));
  constexpr size_t kChunk = 1 << 16;
  run_parallel(workers, (offer.size() + kChunk - 1) / kChunk, [&](size_t c) {
    const size_t end = std::min(offer.size(), (c + 1) * kChunk);
    for (size_t r = c * kChunk; r < end; ++r) {
      const Offer &o = offer[r];
      // clear_of(gap, total) holds for every total below gap (1 - m) / m;
      // rounded down, and below it only where it holds.
      float below = std::numeric_limits<float>::infinity();
      if (!std::isinf(o.gap)) {
        const double g = o.gap;
        below = std::isnan(g) ? 0.0f : gap_below(g * (1 - margin) / margin);
      }
      if (place == nullptr) hops[r] = {length[r], o.via, below};
      else hops[place[r]] = {length[r], o.via == kNoReach ? kNoReach : place[o.via], below};
    }
  });
  return hops;
}

// How the chain of a start came out.
enum ChainEnd : uint8_t { kNoLabel, kSummed, kNeedsWalk };

// Sums the chains of the starts `reach[0..n)` from the starts outwards, a
// few chains at once so that their steps' loads overlap.
void sum_chains(const Hop *hops, const OfferTable &offer, const uint32_t *place,
                const Reach *reach, size_t n, double *sum, uint8_t *end) {
  constexpr size_t kLanes = 16;
  struct Lane {
    size_t start;
    Reach at;
    double total;
    double sum;
  };
  Lane lanes[kLanes];
  size_t active = 0, next = 0;
  auto fill = [&] {
    while (active < kLanes && next < n) {
      const size_t s = next++;
      const Reach r = reach[s];
      if (r == kNoReach || offer[r].settled == 0) {
        end[s] = kNoLabel;
        continue;
      }
      const Reach at = place == nullptr ? r : place[r];
      lanes[active++] = {s, at, offer[r].distance, 0};
      prefetch(&hops[at]);
    }
  };
  fill();
  while (active > 0) {
    for (size_t i = 0; i < active;) {
      Lane &lane = lanes[i];
      const Hop &hop = hops[lane.at];
      ChainEnd done = kSummed;
      if (!(lane.total < static_cast<double>(hop.clear_below))) done = kNeedsWalk;
      else if (hop.via != kNoReach) done = kNoLabel;  // not yet: one more step
      if (done == kNoLabel) {
        lane.sum += hop.length;
        lane.at = hop.via;
        prefetch(&hops[lane.at]);
        ++i;
        continue;
      }
      end[lane.start] = done;
      sum[lane.start] = lane.sum;
      lane = lanes[--active];
    }
    fill();
  }
}

// ---- Answers

struct Row {
  double distance;
  uint32_t rank;
};

bool row_before(const Row &a, const Row &b) {
  if (a.distance != b.distance) return a.distance < b.distance;
  return a.rank < b.rank;
}

// What the pass left, read for one start at a time.
struct PassResult {
  const Network &net;
  const double *length;
  const ReachLabels &labels;
  const OfferTable &offer;
  uint32_t k;
  double margin;
  double max_distance;

  uint32_t count(Reach r) const { return k == 1 ? offer[r].settled : labels.count[r]; }

  // Sums the chain of the label of `target` at `start` (of the k pass; the
  // one nearest sums its chains in sum_chains) from the start
  // outwards into `total`; false when some reach on it met an offer close
  // enough to take its place under the other rounding.
  bool sum_from_start(Reach start, uint32_t target, double start_total, double &total) const {
    double sum = 0;
    Reach r = start;
    for (;;) {
      const auto at = static_cast<size_t>(labels.place_of(r, target));
      if (!clear_of(labels.gap[at], start_total, margin) ||
          !clear_of(labels.full_gap[r], start_total, margin))
        return false;
      const Reach via = labels.via[at];
      if (via == kNoReach) break;
      sum += length[r];
      r = via;
    }
    total = sum;
    return true;
  }

  // The answers of a start in reach r, nearest first; false when the start
  // needs a walk of its own.
  bool answer(Reach r, std::vector<Row> &rows) const {
    rows.clear();
    const uint32_t n = count(r);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t rank = k == 1 ? offer[r].rank : labels.rank[size_t{r} * k + i];
      const double reversed = k == 1 ? offer[r].distance : labels.distance[size_t{r} * k + i];
      rows.push_back({reversed, rank});
    }
    if (length == nullptr || n == 0) return true;  // whole numbers: exact either way
    const double start_total = rows.back().distance;
    for (Row &row : rows)
      if (!sum_from_start(r, row.rank, start_total, row.distance)) return false;
    std::sort(rows.begin(), rows.end(), row_before);
    while (!rows.empty() && rows.back().distance > max_distance) rows.pop_back();
    return true;
  }
};

// The answers of a start in reach r from a walk of its own, as far as the
// pass showed that its answers can lie.
void answer_by_walk(const PassResult &pass, const std::vector<uint32_t> &rank_of, Reach r,
                    Direction direction, double limit, const CancelWatch &cancel,
                    DistanceState &state, std::vector<ReachDistance> &found,
                    std::vector<Row> &rows) {
  double bound = limit;
  const uint32_t n = pass.count(r);
  if (n == pass.k) {
    const double last = pass.k == 1 ? pass.offer[r].distance
                                    : pass.labels.distance[size_t{r} * pass.k + n - 1];
    bound = std::min(bound, last + pass.margin * last);
  }
  reaches_within(pass.net, pass.length, r, direction, bound, state, found, cancel);
  rows.clear();
  for (const ReachDistance &f : found) {  // in order of distance, ties by id, as ranks are
    if (rows.size() == pass.k || f.distance > pass.max_distance) break;
    if (rank_of[f.reach] != kNoRank) rows.push_back({f.distance, rank_of[f.reach]});
  }
}

}  // namespace

void nearest_targets(const Network &net, const double *length, const int64_t *starts,
                     size_t start_count, const int64_t *targets, size_t target_count,
                     const NearestQuery &query, NearestAnswers &answers) {
  answers = NearestAnswers();
  const TargetSet set = target_set(net, targets, target_count);
  // No reach holds more labels than there are targets.
  const uint32_t k = static_cast<uint32_t>(
      std::min<size_t>(std::max<uint32_t>(query.k, 1), std::max<size_t>(set.reach.size(), 1)));
  const int workers = query.workers > 0 ? query.workers : net.workers;
  // The starts' reaches, found while nothing else needs the threads.
  std::vector<Reach> start_reach(start_count);
  constexpr size_t kStartChunk = 1 << 14;
  const size_t chunks = (start_count + kStartChunk - 1) / kStartChunk;
  run_parallel(workers, chunks, [&](size_t c) {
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
  const bool resummed = length != nullptr;
  const double margin = resummed ? rounding_margin(net) : 0;
  // Past the limit by the margin, so that a sum from the start that falls
  // back within it is not lost.
  const double limit = query.max_distance + margin * query.max_distance;
  OfferTable offer;
  ReachLabels labels(k == 1 ? 0 : k, k == 1 ? 0 : net.slots, resummed);
  if (k == 1) {
    offer = OfferTable(net.slots, workers);
    const LinkRuns &back = query.direction == Direction::kDown ? net.down : net.up;
    const Direction walking = query.direction == Direction::kDown ? Direction::kUp : Direction::kDown;
    label_nearest(length, runs, SingleArrivals(back, query.arrivals, walking), set, limit, query.cancel, offer);
  } else {
    label_k_nearest(length, runs, set, limit, query.cancel, labels);
  }
  const PassResult pass{net, length, labels, offer, k, margin, query.max_distance};
  // The one nearest of every start, summed from the start, ahead of the rows.
  std::vector<double> chain_sum;
  std::vector<uint8_t> chain_end;
  if (k == 1 && resummed) {
    // Along the chain layout where the network has one of its own size.
    const uint32_t *place =
        query.chains != nullptr && query.chains->size == offer.size() + 1 ? query.chains->place.get() : nullptr;
    const std::unique_ptr<Hop[]> hops = hops_of(offer, length, margin, place, workers);
    chain_sum.resize(start_count);
    chain_end.resize(start_count);
    run_parallel(workers, chunks, [&](size_t c) {
      const size_t begin = c * kStartChunk, end = std::min(start_count, begin + kStartChunk);
      sum_chains(hops.get(), offer, place, start_reach.data() + begin, end - begin, chain_sum.data() + begin,
                 chain_end.data() + begin);
    });
  }

  // Each piece of starts answers into its own rows; the starts that need a
  // walk of their own are answered after, on one thread and one state.
  struct Piece {
    std::vector<uint32_t> rows;     // per start of the piece
    std::vector<int64_t> target;
    std::vector<double> distance;
    std::vector<size_t> walked;     // starts left for a walk
  };
  std::vector<Piece> pieces(chunks);
  run_parallel(workers, chunks, [&](size_t c) {
    Piece &piece = pieces[c];
    const size_t begin = c * kStartChunk, end = std::min(start_count, begin + kStartChunk);
    piece.rows.assign(end - begin, 0);
    std::vector<Row> rows;
    for (size_t s = begin; s < end; ++s) {
      const Reach r = start_reach[s];
      if (r == kNoReach) {  // an id that no link names: a target only of itself
        const int64_t id = network_id(net, starts[s]);
        if (id != 0 && set.absent.count(id) != 0) {
          piece.rows[s - begin] = 1;
          piece.target.push_back(id);
          piece.distance.push_back(0);
        }
        continue;
      }
      if (!chain_end.empty()) {
        if (chain_end[s] == kNeedsWalk) piece.walked.push_back(s);
        if (chain_end[s] != kSummed || chain_sum[s] > query.max_distance) continue;
        piece.rows[s - begin] = 1;
        piece.target.push_back(net.ids[set.reach[offer[r].rank]]);
        piece.distance.push_back(chain_sum[s]);
        continue;
      }
      if (!pass.answer(r, rows)) {
        piece.walked.push_back(s);
        continue;
      }
      piece.rows[s - begin] = static_cast<uint32_t>(rows.size());
      for (const Row &row : rows) {
        piece.target.push_back(net.ids[set.reach[row.rank]]);
        piece.distance.push_back(row.distance);
      }
    }
  });

  // The walked starts, each into rows of its own, placed below.
  std::vector<std::vector<Row>> walked_rows;
  std::vector<size_t> walked;
  for (const Piece &piece : pieces) walked.insert(walked.end(), piece.walked.begin(), piece.walked.end());
  if (!walked.empty()) {
    std::vector<uint32_t> rank_of(net.slots, kNoRank);
    for (uint32_t t = 0; t < set.reach.size(); ++t) rank_of[set.reach[t]] = t;
    DistanceState state;
    std::vector<ReachDistance> found;
    walked_rows.resize(walked.size());
    for (size_t w = 0; w < walked.size(); ++w) {
      answer_by_walk(pass, rank_of, start_reach[walked[w]], query.direction, limit, query.cancel,
                     state, found, walked_rows[w]);
      pieces[walked[w] / kStartChunk].rows[walked[w] % kStartChunk] =
          static_cast<uint32_t>(walked_rows[w].size());
    }
  }

  answers.offset.resize(start_count + 1);
  answers.offset[0] = 0;
  for (size_t s = 0; s < start_count; ++s)
    answers.offset[s + 1] = answers.offset[s] + pieces[s / kStartChunk].rows[s % kStartChunk];
  const auto total = static_cast<size_t>(answers.offset[start_count]);
  answers.target.resize(total);
  answers.distance.resize(total);
  run_parallel(workers, chunks, [&](size_t c) {
    const Piece &piece = pieces[c];
    const size_t begin = c * kStartChunk, end = std::min(start_count, begin + kStartChunk);
    size_t from = 0;
    auto w = static_cast<size_t>(std::lower_bound(walked.begin(), walked.end(), begin) - walked.begin());
    for (size_t s = begin; s < end; ++s) {
      auto place = static_cast<size_t>(answers.offset[s]);
      if (w < walked.size() && walked[w] == s) {
        for (const Row &row : walked_rows[w]) {
          answers.target[place] = net.ids[set.reach[row.rank]];
          answers.distance[place++] = row.distance;
        }
        ++w;
        continue;
      }
      for (uint32_t i = 0; i < piece.rows[s - begin]; ++i, ++from) {
        answers.target[place] = piece.target[from];
        answers.distance[place++] = piece.distance[from];
      }
    }
  });
}
