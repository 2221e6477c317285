// Tables of any number of columns per reach, "reach_id,NAME,..." under
// that header: the weights, names and values a caller brings to the
// attributes. Unlike the lengths table, a reach may be missing from it and
// a field may be empty: both leave the reach without a value.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>

#include "attributes/attributes.h"
#include "attributes/table_lines.h"
#include "distance/distance.h"
#include "output/output.h"
#include "platform/platform.h"

namespace {

// Splits a row at its commas; a field in double quotes may hold commas and
// "" for a quote. False when a quoted field does not close.
bool split_fields(std::string_view row, std::vector<std::string> &fields) {
  fields.clear();
  size_t at = 0;
  for (;;) {
    std::string field;
    while (at < row.size() && (row[at] == ' ' || row[at] == '\t')) ++at;
    if (at < row.size() && row[at] == '"') {
      ++at;
      for (;;) {
        if (at >= row.size()) return false;
        if (row[at] == '"') {
          if (at + 1 < row.size() && row[at + 1] == '"') {
            field += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        field += row[at++];
      }
      const size_t comma = row.find(',', at);
      if (!trimmed_field(row.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at)).empty())
        return false;  // text after the closing quote
      fields.push_back(field);
      if (comma == std::string_view::npos) return true;
      at = comma + 1;
      continue;
    }
    const size_t comma = row.find(',', at);
    fields.emplace_back(trimmed_field(row.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at)));
    if (comma == std::string_view::npos) return true;
    at = comma + 1;
  }
}

std::string at_line(int64_t line) { return "line " + std::to_string(line) + ": "; }

// The first error of a piece of the rows: the one of the lowest line wins,
// and at one line a reach standing twice before a field that is no number,
// as a row is read in that order.
struct RowError {
  int64_t line = INT64_MAX;
  int rank = 0;  // 0: the reach stands twice; 1: anything else
  std::string why;
  void offer(int64_t at, int at_rank, std::string text) {
    if (at < line || (at == line && at_rank < rank)) line = at, rank = at_rank, why = std::move(text);
  }
};

// What one piece of the rows found besides the values.
struct PieceFindings {
  RowError error;
  int64_t unknown_ids = 0, first_unknown_id = 0, first_unknown_line = INT64_MAX;
};

// Reads the rows of `rest`, the first on line `line`, into `out`'s columns.
// A reach's first line is kept in `line_of` by atomic steps, the lowest
// line winning, so that pieces read on several threads find every reach
// that stands twice, and the lines they name, as one reading in order does.
// `texts` numbers the texts of a table of texts in the order met: such a
// table is read as one piece.
void read_rows(std::string_view rest, int64_t line, const Network &net, bool as_text, ReachColumns &out,
               int64_t *line_of, std::map<std::string, uint32_t> &texts, PieceFindings &found) {
  std::vector<std::string> fields;
  while (!rest.empty()) {
    const std::string_view raw = take_line(rest);
    ++line;
    const std::string_view row = trimmed_field(raw);
    if (row.empty()) continue;
    if (!split_fields(row, fields))
      return found.error.offer(line, 1, at_line(line) + "a quoted field does not close: " + quoted(raw));
    int64_t id = 0;
    if (!read_row_id(fields[0], id))
      return found.error.offer(line, 1, at_line(line) + "expected a reach id, found " + quoted(fields[0]));
    if (fields.size() != out.names.size() + 1)
      return found.error.offer(line, 1, at_line(line) + std::to_string(fields.size()) +
                                            (fields.size() == 1 ? " field" : " fields") + " where the header has " +
                                            std::to_string(out.names.size() + 1));
    const int64_t as_read = network_id(net, id);
    const Reach r = as_read == 0 ? kNoReach : find_reach(net, as_read);
    if (r == kNoReach || r == 0) {
      if (found.unknown_ids++ == 0) found.first_unknown_id = as_read, found.first_unknown_line = line;
      continue;
    }
    std::atomic_ref<int64_t> first(line_of[r]);
    int64_t seen = first.load(std::memory_order_relaxed);
    while ((seen == 0 || line < seen) && !first.compare_exchange_weak(seen, line, std::memory_order_relaxed)) {
    }
    if (seen != 0) {
      const int64_t a = std::min(seen, line), b = std::max(seen, line);
      found.error.offer(b, 0, "lines " + std::to_string(a) + " and " + std::to_string(b) + ": reach " +
                                  std::to_string(as_read) + " stands twice");
      if (b == line) return;  // this row is the second: read no further, as in order
    }
    // Only the row that first named the reach writes its values; another
    // is read for its errors alone, the table failing anyway.
    const bool keep = seen == 0;
    for (size_t c = 0; c < out.names.size(); ++c) {
      const std::string &field = fields[c + 1];
      if (field.empty()) continue;  // missing
      if (as_text) {
        const uint32_t number = texts.emplace(field, static_cast<uint32_t>(texts.size() + 1)).first->second;
        if (keep) out.text[c][r] = number;
        continue;
      }
      double v = 0;
      const auto parsed = std::from_chars(field.data(), field.data() + field.size(), v);
      if (parsed.ec == std::errc::invalid_argument || parsed.ptr != field.data() + field.size() || std::isnan(v))
        return found.error.offer(line, 1, at_line(line) + "reach " + std::to_string(as_read) + " has a " +
                                              out.names[c] + " that is not a number, " + quoted(field));
      if (parsed.ec != std::errc() || std::isinf(v))
        return found.error.offer(line, 1, at_line(line) + "reach " + std::to_string(as_read) + " has a " +
                                              out.names[c] + " out of range, " + field);
      if (keep) out.number[c][r] = v + 0.0;  // -0 reads as 0, so that no sum of it is -0
    }
  }
}

constexpr size_t kPieceBytes = size_t{1} << 20;  // the least a piece of a table of numbers takes

}  // namespace

bool read_reach_columns(const char *text, size_t size, const Network &net, bool as_text, ReachColumns &out,
                        int workers) {
  out = ReachColumns{};
  auto fail = [&](std::string why) {
    out.error = std::move(why);
    return false;
  };
  std::string_view rest(text, size);
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  int64_t line = 0;
  std::vector<std::string> fields;
  // The header: the first line that is not blank.
  for (;;) {
    if (rest.empty()) return fail("the table is empty");
    const std::string_view raw = take_line(rest);
    ++line;
    const std::string_view row = trimmed_field(raw);
    if (row.empty()) continue;
    if (!split_fields(row, fields)) return fail(at_line(line) + "a quoted field does not close: " + quoted(raw));
    if (fields.size() < 2 || fields[0] != "reach_id")
      return fail(at_line(line) + "expected a header reach_id,NAME,..., found " + quoted(raw));
    std::set<std::string> seen;
    for (size_t c = 1; c < fields.size(); ++c) {
      if (fields[c].empty()) return fail(at_line(line) + "column " + std::to_string(c + 1) + " has no name");
      if (!seen.insert(fields[c]).second) return fail(at_line(line) + "column " + fields[c] + " stands twice");
      out.names.push_back(fields[c]);
    }
    break;
  }
  const size_t columns = out.names.size();
  if (as_text) out.text.assign(columns, std::vector<uint32_t>(net.slots, 0));
  else out.number.assign(columns, std::vector<double>(net.slots, NAN));
  std::vector<int64_t> line_of(net.slots, 0);
  // A table of numbers is read in pieces on the threads, each cut after a
  // line end and numbered from the lines before it; texts are numbered in
  // the order met, so a table of texts is one piece.
  const int threads = workers_for(workers);
  const size_t pieces =
      as_text ? 1 : std::max<size_t>(1, std::min(static_cast<size_t>(threads) * 4, rest.size() / kPieceBytes));
  std::vector<size_t> cut(pieces + 1, rest.size());
  cut[0] = 0;
  for (size_t k = 1; k < pieces; ++k) {
    const size_t end = rest.find('\n', std::max(cut[k - 1], rest.size() * k / pieces));
    cut[k] = end == std::string_view::npos ? rest.size() : end + 1;
  }
  std::vector<int64_t> first_line(pieces + 1, 0);
  run_parallel(threads, pieces, [&](size_t k) {
    first_line[k + 1] = std::count(rest.begin() + static_cast<std::ptrdiff_t>(cut[k]),
                                   rest.begin() + static_cast<std::ptrdiff_t>(cut[k + 1]), '\n');
  });
  first_line[0] = line;
  for (size_t k = 0; k < pieces; ++k) first_line[k + 1] += first_line[k];
  std::vector<PieceFindings> found(pieces);
  std::map<std::string, uint32_t> texts;
  run_parallel(threads, pieces, [&](size_t k) {
    read_rows(rest.substr(cut[k], cut[k + 1] - cut[k]), first_line[k], net, as_text, out, line_of.data(), texts,
              found[k]);
  });
  RowError error;
  for (PieceFindings &f : found) {
    if (f.error.line != INT64_MAX) error.offer(f.error.line, f.error.rank, std::move(f.error.why));
    if (f.unknown_ids == 0) continue;
    if (out.unknown_ids == 0 || f.first_unknown_line < out.first_unknown_line)
      out.first_unknown_id = f.first_unknown_id, out.first_unknown_line = f.first_unknown_line;
    out.unknown_ids += f.unknown_ids;
  }
  if (error.line != INT64_MAX) {
    out.unknown_ids = out.first_unknown_id = out.first_unknown_line = 0;
    return fail(std::move(error.why));
  }
  return true;
}
