// The records, counts and warnings of a native network.
#include "native/network_builder.h"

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

void NetworkBuilder::finish(NativeNetwork &network) {
  NativeReport &report = network.report;
  const size_t count = from_.size();
  FlowRecords &records = network.records;
  records.from_id = std::make_unique<int64_t[]>(count);
  records.to_id = std::make_unique<int64_t[]>(count);
  records.branch_level = std::make_unique<int32_t[]>(count);
  records.flow_code = std::make_unique<int32_t[]>(count);
  records.count = static_cast<int64_t>(count);
  std::copy(from_.begin(), from_.end(), records.from_id.get());
  std::copy(to_.begin(), to_.end(), records.to_id.get());
  std::copy(level_.begin(), level_.end(), records.branch_level.get());
  std::copy(code_.begin(), code_.end(), records.flow_code.get());

  // Sorted copies answer every question below without a node per reach.
  std::vector<int64_t> sorted_reaches(reaches_);
  std::sort(sorted_reaches.begin(), sorted_reaches.end());
  std::vector<std::string> twice;
  for (size_t i = 1; i < sorted_reaches.size(); ++i)
    if (sorted_reaches[i] == sorted_reaches[i - 1] &&
        (i < 2 || sorted_reaches[i - 2] != sorted_reaches[i]))
      twice.push_back("reach " + std::to_string(sorted_reaches[i]) +
                      " stands twice in the reach table");
  sorted_reaches.erase(std::unique(sorted_reaches.begin(), sorted_reaches.end()),
                       sorted_reaches.end());
  const auto in_source = [&sorted_reaches](int64_t id) {
    return std::binary_search(sorted_reaches.begin(), sorted_reaches.end(), id);
  };
  report.reaches = static_cast<int64_t>(sorted_reaches.size());
  report.links = records.count;

  std::vector<std::pair<int64_t, int64_t>> pairs, followed;
  pairs.reserve(count);
  std::vector<std::string> outside, wide;
  std::unordered_set<int64_t> outside_seen, wide_seen;
  const auto note_wide = [&](int64_t id) {
    if (!fits_32_bits(id) && wide_seen.insert(id).second)
      wide.push_back("id " + std::to_string(id) + " lies outside 32 bits: a call reads it as " +
                     std::to_string(static_cast<int32_t>(static_cast<uint32_t>(id))));
  };
  for (size_t i = 0; i < count; ++i) {
    const int64_t from = from_[i], to = to_[i];
    if (from == 0) ++report.starts;
    if (level_[i] != 0) ++report.minor_links;
    note_wide(from);
    note_wide(to);
    pairs.emplace_back(from, to);
    if (to != 0 && !in_source(to) && outside_seen.insert(to).second)
      outside.push_back("to-id " + std::to_string(to) + " (from " + std::to_string(from) +
                        ") is not a reach of the source: it is an outlet");
    if (from != 0 && to != 0 && (code_[i] == kFlowCodeNetwork || code_[i] == kFlowCodeConnector))
      followed.emplace_back(from, to);
  }
  for (int64_t id : reaches_) note_wide(id);

  // Divergences: reaches whose followed links lead to two or more reaches.
  std::sort(followed.begin(), followed.end());
  followed.erase(std::unique(followed.begin(), followed.end()), followed.end());
  std::vector<int64_t> leaving;
  for (size_t i = 0; i < followed.size(); ++i) {
    if (i > 0 && followed[i].first == followed[i - 1].first) {
      if (i == 1 || followed[i - 2].first != followed[i].first) ++report.divergences;
      continue;
    }
    leaving.push_back(followed[i].first);
  }
  // Outlets: reaches of the source that no followed link leaves, and the
  // to-ids beyond the source.
  for (int64_t id : sorted_reaches)
    if (!std::binary_search(leaving.begin(), leaving.end(), id)) ++report.outlets;
  report.outlets += static_cast<int64_t>(outside_seen.size());

  std::sort(pairs.begin(), pairs.end());
  std::vector<std::string> duplicates;
  for (size_t i = 0; i < pairs.size();) {
    size_t j = i + 1;
    while (j < pairs.size() && pairs[j] == pairs[i]) ++j;
    if (j - i > 1)
      duplicates.push_back("duplicate link " + std::to_string(pairs[i].first) + " -> " +
                           std::to_string(pairs[i].second) + ", " + std::to_string(j - i) +
                           " times");
    i = j;
  }

  std::vector<std::string> seconds;
  network.has_lengths = has_lengths_;
  network.has_areas = has_areas_;
  if (has_lengths_) network.lengths = first_values(lengths_, "length", seconds);
  if (has_areas_) network.areas = first_values(areas_, "area", seconds);
  if (has_lengths_) {
    std::vector<int64_t> with_length;
    with_length.reserve(network.lengths.size());
    for (const ReachValue &v : network.lengths) with_length.push_back(v.id);
    std::sort(with_length.begin(), with_length.end());
    // Every reach the network names: the source's and the links' ends.
    std::vector<int64_t> named(sorted_reaches);
    for (const auto &[from, to] : pairs) {
      if (from != 0) named.push_back(from);
      if (to != 0) named.push_back(to);
    }
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    for (int64_t id : named)
      if (!std::binary_search(with_length.begin(), with_length.end(), id)) ++report.without_length;
  }

  add_findings(report.warnings, duplicates, "duplicate links");
  add_findings(report.warnings, twice, "reaches standing twice");
  add_findings(report.warnings, seconds, "second values");
  add_findings(report.warnings, wide, "ids outside 32 bits");
  add_findings(report.warnings, outside, "to-ids outside the source");
}
