// The records, counts and warnings of a native network.
#include "native/network_builder.h"

#include "native/id_table.h"
#include "native/sorting.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace {

bool fits_32_bits(int64_t id) { return id >= INT32_MIN && id <= INT32_MAX; }

// Adds the findings of one kind: the first kWarningsShown one by one, the
// rest as a count.
void add_findings(std::vector<std::string> &warnings, const std::vector<std::string> &found,
                  const char *kind) {
  for (size_t i = 0; i < found.size() && i < kWarningsShown; ++i) warnings.push_back(found[i]);
  if (found.size() > kWarningsShown)
    warnings.push_back("and " + std::to_string(found.size() - kWarningsShown) + " more " + kind);
}

// Keeps the first value of each reach; a second is warned of.
std::vector<ReachValue> first_values(std::vector<ReachValue> &values, const char *what,
                                     std::vector<std::string> &found) {
  std::unordered_set<int64_t> seen;
  std::vector<ReachValue> kept;
  kept.reserve(values.size());
  for (const ReachValue &v : values) {
    if (seen.insert(v.id).second)
      kept.push_back(v);
    else
      found.push_back("reach " + std::to_string(v.id) + " has a second " + what +
                      ", passed over");
  }
  return kept;
}

}  // namespace

void NetworkBuilder::add_link(int64_t from, int64_t to, int32_t level, int32_t code) {
  from_.push_back(from);
  to_.push_back(to);
  level_.push_back(level);
  code_.push_back(code);
}

namespace {

// Links a thread looks over at a time.
constexpr size_t kLinksASlice = 1 << 16;

// Links a thread starts the probes of ahead of their use.
constexpr size_t kAhead = 8;

// A link's ends, and whether it counts towards its from-id's divergence
// here (a followed link from an id outside the source).
struct LinkEnds {
  int64_t from, to;
  bool followed;
  bool operator<(const LinkEnds &o) const {
    return from != o.from ? from < o.from : to != o.to ? to < o.to : followed < o.followed;
  }
};

// What the links say of a reach, as bits of ReachRecord::marks.
constexpr uint32_t kLeft = 1;           // a link leaves it
constexpr uint32_t kLeftTwice = 2;      // two or more do
constexpr uint32_t kStarted = 4;        // a start link enters it
constexpr uint32_t kStartedTwice = 8;   // two or more do
constexpr uint32_t kDiverges = 16;      // its followed links lead to two reaches or more

// The link is named by its index, not its to-id, so that a slot holds 16
// bytes: a second followed link leaving a reach reads the first's to-id.
struct ReachRecord {
  uint32_t first_followed;  // the first followed link met leaving it, plus 1; 0 for none
  uint32_t marks;
};
using ReachTable = IdTable<ReachRecord>;

// The deciding slot of a link with an end outside the source: it is sorted.
constexpr uint32_t kAlwaysSorted = UINT32_MAX;

// Sets `once`, or `twice` when `once` was set already.
void note_twice(uint32_t &marks, uint32_t once, uint32_t twice) {
  std::atomic_ref<uint32_t> m(marks);
  if ((m.load(std::memory_order_relaxed) & twice) != 0) return;
  if ((m.fetch_or(once, std::memory_order_relaxed) & once) != 0)
    m.fetch_or(twice, std::memory_order_relaxed);
}

// Followed link `link` leaves the reach of `record` for `to`, given the
// to-ids of the links: the first one met is kept, and one for another
// reach marks a divergence.
void note_reach_left_by(ReachRecord &record, size_t link, int64_t to, const int64_t *to_ids) {
  std::atomic_ref<uint32_t> first(record.first_followed);
  uint32_t seen = first.load(std::memory_order_relaxed);
  if (seen == 0 &&
      first.compare_exchange_strong(seen, static_cast<uint32_t>(link + 1), std::memory_order_relaxed))
    return;
  if (to_ids[seen - 1] != to)
    std::atomic_ref<uint32_t>(record.marks).fetch_or(kDiverges, std::memory_order_relaxed);
}

}  // namespace

struct EnteredReaches {
  EnteredReaches(size_t n, int workers) : table(n, workers) {}
  ReachTable table;
  std::atomic<int64_t> distinct{0};  // reaches entered first
  std::mutex mutex;
  std::vector<int64_t> again;  // reaches met a second time, in no order
};

namespace {

// Enters reaches[begin, end) into `entered`.
void enter_into(EnteredReaches &entered, const int64_t *reaches, size_t begin, size_t end) {
  int64_t distinct = 0;
  std::vector<int64_t> again;
  for (size_t i = begin; i < end; ++i) {
    if (i + kAhead < end) entered.table.prefetch_home(reaches[i + kAhead]);
    bool fresh = false;
    entered.table.enter(reaches[i], fresh);
    if (fresh)
      ++distinct;
    else
      again.push_back(reaches[i]);
  }
  entered.distinct.fetch_add(distinct, std::memory_order_relaxed);
  if (again.empty()) return;
  std::lock_guard<std::mutex> lock(entered.mutex);
  entered.again.insert(entered.again.end(), again.begin(), again.end());
}

// The ids of `sorted` (ascending, distinct) that `others` (ascending,
// distinct) lacks, counted.
size_t count_missing(const std::vector<int64_t> &sorted, const std::vector<int64_t> &others) {
  size_t missing = 0, j = 0;
  for (int64_t id : sorted) {
    while (j < others.size() && others[j] < id) ++j;
    if (j == others.size() || others[j] != id) ++missing;
  }
  return missing;
}

void sort_distinct(std::vector<int64_t> &ids) {
  parallel_sort(ids);
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

}  // namespace

NetworkBuilder::NetworkBuilder() = default;
NetworkBuilder::~NetworkBuilder() = default;

void NetworkBuilder::make_reach_table(size_t n, int workers) {
  entered_ = std::make_unique<EnteredReaches>(n, workers);
}

void NetworkBuilder::drop_reach_table() { entered_.reset(); }

void NetworkBuilder::enter_reaches(size_t begin, size_t end) {
  enter_into(*entered_, reaches_.begin(), begin, end);
}

size_t NetworkBuilder::extend_links(size_t n) {
  if (keeps_rows_) {
    from_row_.resize(from_.size());
    to_row_.resize(from_.size());
    from_row_.extend(n);
    to_row_.extend(n);
  }
  level_.extend(n);
  code_.extend(n);
  to_.extend(n);
  return from_.extend(n);
}

void NetworkBuilder::finish(NativeNetwork &network) {
  NativeReport &report = network.report;
  const size_t count = from_.size();
  FlowRecords &records = network.records;
  records.count = static_cast<int64_t>(count);
  const int workers = worker_count();
  // The records take the links' blocks as they are, and stand final from
  // here on: the counts and warnings only read them.
  records.from_id = from_.release();
  records.to_id = to_.release();
  records.branch_level = level_.release();
  records.flow_code = code_.release();
  const int64_t *link_from = records.from_id.get();
  const int64_t *link_to = records.to_id.get();
  const int32_t *link_level = records.branch_level.get();
  const int32_t *link_code = records.flow_code.get();

  // Every reach of the source in one table: its record gathers what the
  // links say of it, so that each link costs a probe or two and no sort.
  // A reader may have entered them while it read.
  if (!entered_) {
    entered_ = std::make_unique<EnteredReaches>(reaches_.size(), workers);
    const size_t reach_slices = reaches_.size() / kLinksASlice + 1;
    run_parallel(workers, reach_slices, [&](size_t k) {
      enter_into(*entered_, reaches_.begin(), k * kLinksASlice,
                 std::min(reaches_.size(), (k + 1) * kLinksASlice));
    });
  }
  const std::unique_ptr<EnteredReaches> entered = std::move(entered_);
  ReachTable &table = entered->table;
  report.reaches += entered->distinct.load(std::memory_order_relaxed);
  std::vector<int64_t> twice_ids = std::move(entered->again);
  sort_distinct(twice_ids);
  std::vector<std::string> twice;
  for (int64_t id : twice_ids)
    twice.push_back("reach " + std::to_string(id) + " stands twice in the reach table");
  report.links = records.count;

  // The values, final too: then the records and values may be written
  // while the rest is counted.
  std::vector<std::string> seconds;
  network.has_lengths = has_lengths_;
  network.has_areas = has_areas_;
  // Values given one a reach in the reach table's order, no reach twice,
  // are kept whole: each is the first of its reach.
  const auto one_a_reach = [&](const std::vector<ReachValue> &values) {
    if (!twice.empty() || values.size() != reaches_.size()) return false;
    for (size_t i = 0; i < values.size(); ++i)
      if (values[i].id != reaches_[i]) return false;
    return true;
  };
  const bool lengths_by_reach = has_lengths_ && one_a_reach(lengths_);
  if (has_lengths_)
    network.lengths = lengths_by_reach ? std::move(lengths_) : first_values(lengths_, "length", seconds);
  if (has_areas_)
    network.areas = one_a_reach(areas_) ? std::move(areas_) : first_values(areas_, "area", seconds);
  if (tables_final_ != nullptr) tables_final_->tables_final(network);

  // One pass over the links on the threads, a slice each: the ends that
  // are no reach of the source, the counts, whether any id is outside 32
  // bits, and in the records of the reaches the first reach each leaves
  // for (a second one makes it a divergence) and whether two links leave
  // it (or start at it), which may be duplicates. The links that may be
  // duplicates, and those of ends outside the source, are sorted by their
  // ends after: a run of equal ends is a duplicate.
  struct Slice {
    std::vector<size_t> to_outside;  // links whose to-id is no reach, in order
    std::vector<int64_t> from_outside;
    int64_t starts = 0, minor = 0;
    bool wide = false;
  };
  // For each link, the slot whose record tells whether it may be a
  // duplicate (its from-reach's, or its to-reach's for a start link), or
  // kAlwaysSorted for a link with an end outside the source.
  std::unique_ptr<uint32_t[]> deciding = uninitialized_array<uint32_t>(count);
  const size_t slices = count / kLinksASlice + 1;
  std::vector<Slice> found(slices);
  run_parallel(workers, slices, [&](size_t k) {
    Slice &slice = found[k];
    const size_t end = std::min(count, (k + 1) * kLinksASlice);
    for (size_t i = k * kLinksASlice; i < end; ++i) {
      // Of a link between two reaches, only its from-reach's record is
      // asked where the reader vouches for its to-reach.
      if (i + kAhead < end) {
        const int64_t from_ahead = link_from[i + kAhead], to_ahead = link_to[i + kAhead];
        if (from_ahead != 0) table.prefetch_home(from_ahead);
        if (to_ahead != 0 && !(ends_are_reaches_ && from_ahead != 0)) table.prefetch_home(to_ahead);
      }
      const int64_t from = link_from[i], to = link_to[i];
      if (from == 0) ++slice.starts;
      if (link_level[i] != 0) ++slice.minor;
      if (!fits_32_bits(from) || !fits_32_bits(to)) slice.wide = true;
      ReachTable::Slot *from_reach = from != 0 ? table.find(from) : nullptr;
      ReachTable::Slot *to_reach =
          to == 0 || (ends_are_reaches_ && from_reach != nullptr) ? nullptr : table.find(to);
      if (to != 0 && to_reach == nullptr && !(ends_are_reaches_ && from_reach != nullptr))
        slice.to_outside.push_back(i);
      if (from != 0 && from_reach == nullptr) slice.from_outside.push_back(from);
      deciding[i] = kAlwaysSorted;
      if (from_reach != nullptr) {
        note_twice(from_reach->record.marks, kLeft, kLeftTwice);
        deciding[i] = static_cast<uint32_t>(table.index_of(*from_reach));
        if (to != 0 && (link_code[i] == kFlowCodeNetwork || link_code[i] == kFlowCodeConnector))
          note_reach_left_by(from_reach->record, i, to, link_to);
      } else if (from == 0 && to_reach != nullptr) {
        note_twice(to_reach->record.marks, kStarted, kStartedTwice);
        deciding[i] = static_cast<uint32_t>(table.index_of(*to_reach));
      }
    }
  });
  bool wide_ids = false;
  std::vector<int64_t> beyond, ends_outside;  // to-ids, and every end, that are no reach
  std::vector<std::string> outside, wide;
  std::unordered_set<int64_t> outside_seen;
  for (const Slice &slice : found) {
    report.starts += slice.starts;
    report.minor_links += slice.minor;
    wide_ids = wide_ids || slice.wide;
    for (size_t i : slice.to_outside) {
      const int64_t to = link_to[i];
      ends_outside.push_back(to);
      if (outside_seen.insert(to).second) {
        beyond.push_back(to);
        outside.push_back("to-id " + std::to_string(to) + " (from " + std::to_string(link_from[i]) +
                          ") is not a reach of the source: it is an outlet");
      }
    }
    ends_outside.insert(ends_outside.end(), slice.from_outside.begin(), slice.from_outside.end());
  }
  sort_distinct(ends_outside);

  std::unordered_set<int64_t> wide_seen;
  const auto note_wide = [&](int64_t id) {
    if (!fits_32_bits(id) && wide_seen.insert(id).second)
      wide.push_back("id " + std::to_string(id) + " lies outside 32 bits: a call reads it as " +
                     std::to_string(static_cast<int32_t>(static_cast<uint32_t>(id))));
  };
  // The ids outside 32 bits, warned of in the order the links name them.
  if (wide_ids)
    for (size_t i = 0; i < count; ++i) {
      note_wide(link_from[i]);
      note_wide(link_to[i]);
    }
  for (int64_t id : reaches_) note_wide(id);

  // The links that may be duplicates, and those with an end outside the
  // source, gathered on the threads and sorted by their ends.
  std::vector<std::vector<LinkEnds>> gathered(slices);
  run_parallel(workers, slices, [&](size_t k) {
    const size_t end = std::min(count, (k + 1) * kLinksASlice);
    for (size_t i = k * kLinksASlice; i < end; ++i) {
      const uint32_t d = deciding[i];
      const bool outside_from = d == kAlwaysSorted && link_from[i] != 0;
      if (d != kAlwaysSorted &&
          (table.slot(d).record.marks & (kLeftTwice | kStartedTwice)) == 0)
        continue;
      gathered[k].push_back({link_from[i], link_to[i],
                             outside_from && link_to[i] != 0 &&
                                 (link_code[i] == kFlowCodeNetwork || link_code[i] == kFlowCodeConnector)});
    }
  });
  deciding.reset();
  std::vector<LinkEnds> pairs;
  for (const std::vector<LinkEnds> &part : gathered) pairs.insert(pairs.end(), part.begin(), part.end());
  gathered = {};
  parallel_sort(pairs);

  // Divergences: reaches whose followed links lead to two or more reaches;
  // those of the source counted by their records, the other from-ids
  // among the sorted links (only theirs are marked followed there).
  // Outlets: reaches of the source that no followed link leaves, and the
  // to-ids beyond the source.
  const size_t table_slices = table.slots() / kLinksASlice + 1;
  std::vector<int64_t> diverging(table_slices, 0), unleft(table_slices, 0);
  run_parallel(workers, table_slices, [&](size_t k) {
    const size_t end = std::min(table.slots(), (k + 1) * kLinksASlice);
    for (size_t i = k * kLinksASlice; i < end; ++i) {
      if (!table.held(i)) continue;
      const ReachRecord &r = table.slot(i).record;
      if (r.marks & kDiverges) ++diverging[k];
      if (r.first_followed == 0) ++unleft[k];
    }
  });
  int64_t unleft_reaches = 0;
  for (size_t k = 0; k < table_slices; ++k) {
    report.divergences += diverging[k];
    unleft_reaches += unleft[k];
  }
  int64_t last_from = 0, last_to = 0;
  size_t tos_of_from = 0;
  bool any = false;
  for (const LinkEnds &link : pairs) {
    if (!link.followed) continue;
    if (any && link.from == last_from && link.to == last_to) continue;
    if (!any || link.from != last_from) tos_of_from = 0;
    if (++tos_of_from == 2) ++report.divergences;
    last_from = link.from;
    last_to = link.to;
    any = true;
  }
  report.outlets = unleft_reaches + static_cast<int64_t>(beyond.size());

  std::vector<std::string> duplicates;
  for (size_t i = 0; i < pairs.size();) {
    size_t j = i + 1;
    while (j < pairs.size() && pairs[j].from == pairs[i].from && pairs[j].to == pairs[i].to) ++j;
    if (j - i > 1)
      duplicates.push_back("duplicate link " + std::to_string(pairs[i].from) + " -> " +
                           std::to_string(pairs[i].to) + ", " + std::to_string(j - i) +
                           " times");
    i = j;
  }

  if (has_lengths_) {
    // Every reach the network names: the source's, and the links' ends
    // that are none of the source's.
    if (lengths_by_reach) {
      report.without_length = static_cast<int64_t>(ends_outside.size());
    } else {
      std::vector<int64_t> with_length;
      with_length.reserve(network.lengths.size());
      for (const ReachValue &v : network.lengths) with_length.push_back(v.id);
      sort_distinct(with_length);
      int64_t reaches_with_length = 0;
      for (int64_t id : with_length)
        if (table.find(id) != nullptr) ++reaches_with_length;
      report.without_length = report.reaches - reaches_with_length +
                              static_cast<int64_t>(count_missing(ends_outside, with_length));
    }
  }

  add_findings(report.warnings, duplicates, "duplicate links");
  add_findings(report.warnings, twice, "reaches standing twice");
  add_findings(report.warnings, seconds, "second values");
  add_findings(report.warnings, wide, "ids outside 32 bits");
  add_findings(report.warnings, outside, "to-ids outside the source");

  // The rows, where every link was given them and no reach stands twice:
  // then rows and ids name the same reaches.
  if (keeps_rows_ && ends_are_reaches_ && twice_ids.empty() && from_row_.size() == count &&
      count < (size_t{1} << 31)) {
    network.rows = reaches_.size();
    network.row_ids = reaches_.release();
    network.from_row = from_row_.release();
    network.to_row = to_row_.release();
  }
}
