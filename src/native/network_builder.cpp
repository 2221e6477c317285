// The records, counts and warnings of a native network.
#include "network_builder.h"

#include <algorithm>
#include <unordered_map>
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

  std::unordered_set<int64_t> in_source;
  std::vector<std::string> twice;
  for (int64_t id : reaches_)
    if (!in_source.insert(id).second)
      twice.push_back("reach " + std::to_string(id) + " stands twice in the reach table");
  report.reaches = static_cast<int64_t>(in_source.size());
  report.links = records.count;

  // Links out of each reach to real reaches, for divergences and outlets.
  std::unordered_map<int64_t, std::vector<int64_t>> down;
  std::vector<std::pair<int64_t, int64_t>> pairs;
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
    if (to != 0 && !in_source.count(to) && outside_seen.insert(to).second)
      outside.push_back("to-id " + std::to_string(to) + " (from " + std::to_string(from) +
                        ") is not a reach of the source: it is an outlet");
    if (from != 0 && to != 0 && (code_[i] == kFlowCodeNetwork || code_[i] == kFlowCodeConnector))
      down[from].push_back(to);
  }
  for (int64_t id : reaches_) note_wide(id);
  for (auto &[from, tos] : down) {
    std::sort(tos.begin(), tos.end());
    if (std::unique(tos.begin(), tos.end()) - tos.begin() >= 2) ++report.divergences;
  }
  for (int64_t id : in_source)
    if (!down.count(id)) ++report.outlets;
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
    std::unordered_set<int64_t> with_length;
    for (const ReachValue &v : network.lengths) with_length.insert(v.id);
    std::unordered_set<int64_t> named(in_source);
    for (size_t i = 0; i < count; ++i) {
      if (from_[i] != 0) named.insert(from_[i]);
      if (to_[i] != 0) named.insert(to_[i]);
    }
    for (int64_t id : named)
      if (!with_length.count(id)) ++report.without_length;
  }

  add_findings(report.warnings, duplicates, "duplicate links");
  add_findings(report.warnings, twice, "reaches standing twice");
  add_findings(report.warnings, seconds, "second values");
  add_findings(report.warnings, wide, "ids outside 32 bits");
  add_findings(report.warnings, outside, "to-ids outside the source");
}
