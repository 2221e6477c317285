// The records, counts and warnings of a native network.
#include "native/network_builder.h"

#include "native/sorting.h"

#include <algorithm>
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

// A link's ends, and whether the walks follow it.
struct LinkEnds {
  int64_t from, to;
  bool followed;
  bool operator<(const LinkEnds &o) const {
    return from != o.from ? from < o.from : to != o.to ? to < o.to : followed < o.followed;
  }
};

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

size_t NetworkBuilder::extend_links(size_t n) {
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

  // Sorted copies answer every question below by merging, without a node
  // per reach nor a search per link.
  std::vector<int64_t> sorted_reaches(reaches_);
  parallel_sort(sorted_reaches);
  std::vector<std::string> twice;
  for (size_t i = 1; i < sorted_reaches.size(); ++i)
    if (sorted_reaches[i] == sorted_reaches[i - 1] &&
        (i < 2 || sorted_reaches[i - 2] != sorted_reaches[i]))
      twice.push_back("reach " + std::to_string(sorted_reaches[i]) +
                      " stands twice in the reach table");
  sorted_reaches.erase(std::unique(sorted_reaches.begin(), sorted_reaches.end()),
                       sorted_reaches.end());
  report.reaches = static_cast<int64_t>(sorted_reaches.size());
  report.links = records.count;

  // One pass over the links on the threads, a slice each: the ends that
  // are no reach of the source (searched in the sorted reaches), the
  // counts, whether any id is outside 32 bits, and the links' ends for the
  // one sort below. Every link once, sorted by its ends, gives the
  // duplicates (runs of equal ends) and the links the walks follow (709
  // and 714 between two reaches: the marked ones).
  struct Slice {
    std::vector<size_t> to_outside;  // links whose to-id is no reach, in order
    std::vector<int64_t> from_outside;
    int64_t starts = 0, minor = 0;
    bool wide = false;
  };
  const auto in_source = [&sorted_reaches](int64_t id) {
    return std::binary_search(sorted_reaches.begin(), sorted_reaches.end(), id);
  };
  std::vector<LinkEnds> pairs(count);
  const size_t slices = count / kLinksASlice + 1;
  std::vector<Slice> found(slices);
  run_parallel(worker_count(), slices, [&](size_t k) {
    Slice &slice = found[k];
    const size_t end = std::min(count, (k + 1) * kLinksASlice);
    for (size_t i = k * kLinksASlice; i < end; ++i) {
      const int64_t from = from_[i], to = to_[i];
      if (from == 0) ++slice.starts;
      if (level_[i] != 0) ++slice.minor;
      if (!fits_32_bits(from) || !fits_32_bits(to)) slice.wide = true;
      if (to != 0 && !in_source(to)) slice.to_outside.push_back(i);
      if (from != 0 && !in_source(from)) slice.from_outside.push_back(from);
      pairs[i] = {from, to,
                  from != 0 && to != 0 &&
                      (code_[i] == kFlowCodeNetwork || code_[i] == kFlowCodeConnector)};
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
      const int64_t to = to_[i];
      ends_outside.push_back(to);
      if (outside_seen.insert(to).second) {
        beyond.push_back(to);
        outside.push_back("to-id " + std::to_string(to) + " (from " + std::to_string(from_[i]) +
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
      note_wide(from_[i]);
      note_wide(to_[i]);
    }
  for (int64_t id : reaches_) note_wide(id);
  parallel_sort(pairs);

  // Divergences: reaches whose followed links lead to two or more reaches.
  std::vector<int64_t> leaving;
  int64_t last_from = 0, last_to = 0;
  size_t tos_of_from = 0;
  bool any = false;
  for (const LinkEnds &link : pairs) {
    if (!link.followed) continue;
    if (any && link.from == last_from && link.to == last_to) continue;
    if (!any || link.from != last_from) {
      leaving.push_back(link.from);
      tos_of_from = 0;
    }
    if (++tos_of_from == 2) ++report.divergences;
    last_from = link.from;
    last_to = link.to;
    any = true;
  }
  // Outlets: reaches of the source that no followed link leaves, and the
  // to-ids beyond the source.
  report.outlets = static_cast<int64_t>(count_missing(sorted_reaches, leaving) + beyond.size());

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
  if (has_lengths_) {
    std::vector<int64_t> with_length;
    if (lengths_by_reach) {
      with_length = sorted_reaches;
    } else {
      with_length.reserve(network.lengths.size());
      for (const ReachValue &v : network.lengths) with_length.push_back(v.id);
      sort_distinct(with_length);
    }
    // Every reach the network names: the source's, and the links' ends
    // that are none of the source's.
    report.without_length = static_cast<int64_t>(count_missing(sorted_reaches, with_length) +
                                                 count_missing(ends_outside, with_length));
  }

  // The records take the links' blocks as they are.
  records.from_id = from_.release();
  records.to_id = to_.release();
  records.branch_level = level_.release();
  records.flow_code = code_.release();

  add_findings(report.warnings, duplicates, "duplicate links");
  add_findings(report.warnings, twice, "reaches standing twice");
  add_findings(report.warnings, seconds, "second values");
  add_findings(report.warnings, wide, "ids outside 32 bits");
  add_findings(report.warnings, outside, "to-ids outside the source");
}
