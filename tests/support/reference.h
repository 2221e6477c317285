// Plain restatements of the request and flow file rules, written for
// clarity rather than speed, that the fuzz targets and the differential
// tests hold the library to.
#ifndef MARVOT_TESTS_SUPPORT_REFERENCE_H_
#define MARVOT_TESTS_SUPPORT_REFERENCE_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/network.h"
#include "flow/flow.h"
#include "core/run_state.h"

namespace ref {

inline bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The exact value of the digits, reduced modulo 2^32 step by step in 64
// bits, then mapped into the signed range.
inline int32_t decimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = (value * 10 + static_cast<uint64_t>(text[i] - '0')) % 4294967296ull;
  if (negative) value = (4294967296ull - value) % 4294967296ull;
  return value >= 2147483648ull ? static_cast<int32_t>(static_cast<int64_t>(value) - 4294967296ll)
                                : static_cast<int32_t>(value);
}

// Every non-empty piece between separators, in order.
inline std::vector<std::string_view> pieces(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      if (i > start) out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// The request's fields: the first six non-empty pieces between backticks.
inline std::vector<std::string_view> split_request(std::string_view text) {
  std::vector<std::string_view> all = pieces(text, '`');
  if (all.size() > 6) all.resize(6);
  return all;
}

struct Load {
  std::vector<FlowRecord> records;  // in load order, ordinals set
  int32_t skipped = 0;
  std::vector<int64_t> record_lines;
  std::vector<int64_t> skipped_lines;
};

// The lines of a file as the text-mode reader gives them: 0x1A ends the
// file, a line feed ends a line and a CR just before it goes with it, and
// a last line without a line feed counts when it holds anything.
inline std::vector<std::string_view> text_lines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    std::string_view line = bytes.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = lf + 1;
  }
  return lines;
}

inline Load load_flow(std::string_view bytes) {
  Load load;
  const std::vector<std::string_view> lines = text_lines(bytes);
  for (size_t n = 1; n < lines.size(); ++n) {  // line 1 is the header
    const std::string_view line = lines[n];
    const std::vector<std::string_view> fields = pieces(line, ',');
    if (fields.size() < 4) {
      if (std::all_of(line.begin(), line.end(), is_blank)) continue;
      ++load.skipped;
      load.skipped_lines.push_back(static_cast<int64_t>(n + 1));
      continue;
    }
    FlowRecord r;
    r.from_id = decimal(fields[0]);
    r.to_id = decimal(fields[1]);
    r.branch_level = decimal(fields[2]);
    r.flow_code = decimal(fields[3]);
    r.ordinal = static_cast<int32_t>(load.records.size());
    load.records.push_back(r);
    load.record_lines.push_back(static_cast<int64_t>(n + 1));
  }
  return load;
}

inline bool same_record(const FlowRecord &a, const FlowRecord &b) {
  return a.from_id == b.from_id && a.to_id == b.to_id && a.flow_code == b.flow_code &&
         a.branch_level == b.branch_level && a.ordinal == b.ordinal;
}

inline bool same_records(const std::vector<FlowRecord> &a, const std::vector<FlowRecord> &b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_record);
}

// The library's columns of loaded records against the plain ones.
inline bool same_records(const FlowRecords &a, const std::vector<FlowRecord> &b) {
  if (a.count != static_cast<int64_t>(b.size())) return false;
  for (size_t i = 0; i < b.size(); ++i) {
    if (a.from_id[i] != b[i].from_id || a.to_id[i] != b[i].to_id || a.flow_code[i] != b[i].flow_code ||
        a.branch_level[i] != b[i].branch_level)
      return false;
  }
  return true;
}

// The records in ascending signed order of one key, load order within a run.
inline std::vector<FlowRecord> ordered(std::vector<FlowRecord> records, bool by_to) {
  std::stable_sort(records.begin(), records.end(), [by_to](const FlowRecord &a, const FlowRecord &b) {
    return by_to ? a.to_id < b.to_id : a.from_id < b.from_id;
  });
  return records;
}

inline int64_t key_of(const FlowRecord &r, bool by_to) { return by_to ? r.to_id : r.from_id; }

// First index of the run of `reach` by a scan; -1 for reach 0 or none.
inline int32_t first_of_run(const std::vector<FlowRecord> &sorted, ReachId reach, bool by_to) {
  if (reach == 0) return -1;
  for (size_t i = 0; i < sorted.size(); ++i)
    if (key_of(sorted[i], by_to) == reach) return static_cast<int32_t>(i);
  return -1;
}

// The N01 chooser: the last main-path link, else the last 709 link at
// level 1, else the first link of the run.
inline int32_t downstream_main(const std::vector<FlowRecord> &by_from, ReachId reach) {
  const int32_t first = first_of_run(by_from, reach, false);
  if (first < 0) return -1;
  int32_t main = -1, level_one = -1;
  for (size_t i = static_cast<size_t>(first); i < by_from.size() && by_from[i].from_id == reach; ++i) {
    const FlowRecord &r = by_from[i];
    if (r.flow_code == 714 || (r.flow_code == 709 && r.branch_level == 0)) main = static_cast<int32_t>(i);
    if (r.flow_code == 709 && r.branch_level == 1) level_one = static_cast<int32_t>(i);
  }
  return main >= 0 ? main : level_one >= 0 ? level_one : first;
}

// The N02 chooser: a 714 link takes over whatever came before; a 709 link
// only below the lowest 709 level so far, starting from 999.
inline int32_t upstream_main(const std::vector<FlowRecord> &by_to, ReachId reach) {
  const int32_t first = first_of_run(by_to, reach, true);
  if (first < 0) return -1;
  int32_t choice = -1;
  int32_t lowest = 999;
  for (size_t i = static_cast<size_t>(first); i < by_to.size() && by_to[i].to_id == reach; ++i) {
    const FlowRecord &r = by_to[i];
    if (r.flow_code == 714) {
      choice = static_cast<int32_t>(i);
    } else if (r.flow_code == 709 && r.branch_level < lowest) {
      choice = static_cast<int32_t>(i);
      lowest = r.branch_level;
    }
  }
  return choice;
}

inline bool is_main_kind(const FlowRecord &r) {
  return r.flow_code == 714 || (r.flow_code == 709 && r.branch_level == 0);
}

inline bool is_branch(const FlowRecord &r) { return r.flow_code == 709 && r.branch_level != 0; }

inline bool holds(const std::vector<ReachId> &list, ReachId reach) {
  return std::find(list.begin(), list.end(), reach) != list.end();
}

// What the walks of one call write: the walks' lines of the message file
// (without line ends translated) and the reaches of the results file.
struct Walks {
  std::string log;
  std::vector<ReachId> results;
};

// The walks as the rules give them, on lists searched from their first
// entry: N01 and N02 follow the chosen link and stop at a reach they stood
// on; N03 admits by its pending list and re-walks, within 30 x records
// links; N04 admits by the reaches it stood on itself and passes over queued
// reaches it stood on. The visited list is shared; only N03 empties it.
inline Walks navigate(const std::vector<FlowRecord> &load_order, const CheckFlags &checks, ReachId start) {
  const std::vector<FlowRecord> by_from = ordered(load_order, false);
  const std::vector<FlowRecord> by_to = ordered(load_order, true);
  const int64_t budget = 30 * static_cast<int64_t>(load_order.size());
  Walks w;
  std::vector<ReachId> visited;
  auto output = [&](ReachId reach, const char *line) {
    if (holds(visited, reach)) return;
    visited.push_back(reach);
    if (line != nullptr) w.log += line + std::to_string(reach) + "\n";
    if (reach != 0) w.results.push_back(reach);
  };
  auto mainstem = [&](bool upstream) {
    std::vector<ReachId> stood;
    for (ReachId current = start;;) {
      stood.push_back(current);
      output(current, upstream ? "Output Roid: " : "Output ROID: ");
      const int32_t link = current == 0 ? -1 : upstream ? upstream_main(by_to, current) : downstream_main(by_from, current);
      if (link < 0) return;
      const FlowRecord &r = (upstream ? by_to : by_from)[static_cast<size_t>(link)];
      const ReachId next = static_cast<ReachId>(upstream ? r.from_id : r.to_id);
      if (holds(stood, next)) {
        w.log += "NAVIGATION ERROR\n";
        return;
      }
      current = next;
    }
  };
  auto branching = [&](bool upstream) {
    const std::vector<FlowRecord> &table = upstream ? by_to : by_from;
    std::vector<ReachId> queue, stood;
    if (upstream) visited.clear();
    ReachId current = start;
    int64_t cursor = -1, links = 0;
    while (cursor < static_cast<int64_t>(queue.size()) && links <= budget) {
      stood.push_back(current);
      output(current, upstream ? nullptr : "Output Roid: ");
      const ReachId key = current;
      current = 0;
      int32_t i = first_of_run(table, key, upstream);
      for (; i >= 0 && static_cast<size_t>(i) < table.size() && key_of(table[static_cast<size_t>(i)], upstream) == key &&
             links <= budget;
           ++i, ++links) {
        const FlowRecord &r = table[static_cast<size_t>(i)];
        if (!is_main_kind(r) && !is_branch(r)) continue;
        const ReachId far = static_cast<ReachId>(upstream ? r.from_id : r.to_id);
        if (holds(upstream ? queue : stood, far)) continue;
        if (is_main_kind(r) && current == 0) current = far;
        else queue.push_back(far);
      }
      if (current == 0) {
        do ++cursor;
        while (!upstream && cursor < static_cast<int64_t>(queue.size()) && holds(stood, queue[static_cast<size_t>(cursor)]));
        if (cursor < static_cast<int64_t>(queue.size())) current = queue[static_cast<size_t>(cursor)];
      }
    }
    if (links > budget) w.log += "NAVIGATION ERROR\n";
  };
  if (checks.flag[0] != 0) mainstem(false);   // N01
  if (checks.flag[1] != 0) mainstem(true);    // N02
  if (checks.flag[2] != 0) branching(true);   // N03
  if (checks.flag[3] != 0) branching(false);  // N04
  return w;
}

}  // namespace ref

#endif  // MARVOT_TESTS_SUPPORT_REFERENCE_H_
