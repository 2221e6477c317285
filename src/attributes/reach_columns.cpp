// Tables of any number of columns per reach, "reach_id,NAME,..." under
// that header: the weights, names and values a caller brings to the
// attributes. Unlike the lengths table, a reach may be missing from it and
// a field may be empty: both leave the reach without a value.
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <string_view>

#include "attributes/attributes.h"
#include "attributes/table_lines.h"
#include "distance/distance.h"
#include "output/output.h"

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

}  // namespace

bool read_reach_columns(const char *text, size_t size, const Network &net, bool as_text, ReachColumns &out) {
  out = ReachColumns{};
  auto fail = [&](std::string why) {
    out.error = std::move(why);
    return false;
  };
  std::string_view rest(text, size);
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  int64_t line = 0;
  bool header = false;
  std::vector<std::string> fields;
  std::vector<int64_t> line_of(net.slots, 0);
  std::map<std::string, uint32_t> texts;
  while (!rest.empty()) {
    const std::string_view raw = take_line(rest);
    ++line;
    const std::string_view row = trimmed_field(raw);
    if (row.empty()) continue;
    if (!split_fields(row, fields)) return fail(at_line(line) + "a quoted field does not close: " + quoted(raw));
    if (!header) {
      header = true;
      if (fields.size() < 2 || fields[0] != "reach_id")
        return fail(at_line(line) + "expected a header reach_id,NAME,..., found " + quoted(raw));
      std::set<std::string> seen;
      for (size_t c = 1; c < fields.size(); ++c) {
        if (fields[c].empty()) return fail(at_line(line) + "column " + std::to_string(c + 1) + " has no name");
        if (!seen.insert(fields[c]).second) return fail(at_line(line) + "column " + fields[c] + " stands twice");
        out.names.push_back(fields[c]);
      }
      const size_t columns = out.names.size();
      if (as_text) out.text.assign(columns, std::vector<uint32_t>(net.slots, 0));
      else out.number.assign(columns, std::vector<double>(net.slots, NAN));
      continue;
    }
    int64_t id = 0;
    if (!read_row_id(fields[0], id)) return fail(at_line(line) + "expected a reach id, found " + quoted(fields[0]));
    if (fields.size() != out.names.size() + 1)
      return fail(at_line(line) + std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                  " where the header has " + std::to_string(out.names.size() + 1));
    const int64_t as_read = network_id(net, id);
    const Reach r = as_read == 0 ? kNoReach : find_reach(net, as_read);
    if (r == kNoReach || r == 0) {
      if (out.unknown_ids++ == 0) out.first_unknown_id = as_read, out.first_unknown_line = line;
      continue;
    }
    if (line_of[r] != 0)
      return fail("lines " + std::to_string(line_of[r]) + " and " + std::to_string(line) + ": reach " +
                  std::to_string(as_read) + " stands twice");
    line_of[r] = line;
    for (size_t c = 0; c < out.names.size(); ++c) {
      const std::string &field = fields[c + 1];
      if (field.empty()) continue;  // missing
      if (as_text) {
        out.text[c][r] = texts.emplace(field, static_cast<uint32_t>(texts.size() + 1)).first->second;
        continue;
      }
      double v = 0;
      const auto parsed = std::from_chars(field.data(), field.data() + field.size(), v);
      if (parsed.ec == std::errc::invalid_argument || parsed.ptr != field.data() + field.size() || std::isnan(v))
        return fail(at_line(line) + "reach " + std::to_string(as_read) + " has a " + out.names[c] +
                    " that is not a number, " + quoted(field));
      if (parsed.ec != std::errc() || std::isinf(v))
        return fail(at_line(line) + "reach " + std::to_string(as_read) + " has a " + out.names[c] +
                    " out of range, " + field);
      out.number[c][r] = v + 0.0;  // -0 reads as 0, so that no sum of it is -0
    }
  }
  if (!header) return fail("the table is empty");
  return true;
}
