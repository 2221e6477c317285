// A table of one value per reach, "reach_id,NAME" under that header: the
// areas beside a flow table. Read as the lengths table is read: every
// reach needs one number of 0 or more; ids the network lacks are counted.
#include <charconv>
#include <cmath>
#include <string_view>

#include "attributes.h"
#include "output.h"

namespace {

std::string_view trimmed(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// An id as the flow table reads one: an optional sign, then digits, modulo 2^64.
bool read_id(std::string_view s, int64_t &id) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  uint64_t value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10u + static_cast<uint64_t>(c - '0');
  }
  id = static_cast<int64_t>(negative ? 0u - value : value);
  return true;
}

std::string at_line(int64_t line) { return "line " + std::to_string(line) + ": "; }

}  // namespace

bool read_reach_values(const char *text, size_t size, const Network &net, const std::string &name,
                       ReachValues &values) {
  values.value.assign(net.slots, 0);
  std::vector<int64_t> line_of(net.slots, 0);
  const std::string header = "reach_id," + name;
  std::string_view rest(text, size);
  int64_t line = 0, rows = 0;
  bool seen_header = false;
  auto fail = [&](std::string why) {
    values.error = std::move(why);
    return false;
  };
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view raw = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    ++line;
    const std::string_view row = trimmed(raw);
    if (row.empty()) continue;
    if (!seen_header) {
      seen_header = true;
      if (row == header || row == "\xEF\xBB\xBF" + header) continue;
      return fail(at_line(line) + "expected the header " + header + ", found " + quoted(raw));
    }
    const size_t comma = row.find(',');
    int64_t id = 0;
    if (comma == std::string_view::npos || !read_id(trimmed(row.substr(0, comma)), id))
      return fail(at_line(line) + "expected reach_id," + name + ", found " + quoted(raw));
    ++rows;
    const std::string_view field = trimmed(row.substr(comma + 1));
    double v = 0;
    const auto parsed = std::from_chars(field.data(), field.data() + field.size(), v);
    const int64_t as_read = network_id(net, id);
    if (field.empty() || parsed.ec != std::errc() || parsed.ptr != field.data() + field.size() || std::isnan(v))
      return fail(at_line(line) + "reach " + std::to_string(as_read) + " has a " + name +
                  " that is not a number, " + quoted(field));
    if (v < 0 || std::isinf(v))
      return fail(at_line(line) + "reach " + std::to_string(as_read) + " has a " + name +
                  " out of range, " + std::string(field));
    const Reach r = as_read == 0 ? 0 : find_reach(net, as_read);
    if (r == kNoReach || r == 0) {
      if (values.unknown_ids++ == 0) {
        values.first_unknown_id = as_read;
        values.first_unknown_line = line;
      }
      continue;
    }
    if (line_of[r] != 0)
      return fail("lines " + std::to_string(line_of[r]) + " and " + std::to_string(line) + ": reach " +
                  std::to_string(as_read) + " has two values of " + name);
    line_of[r] = line;
    values.value[r] = v;
  }
  if (!seen_header) return fail("the " + name + " table is empty");
  if (rows == 0) return fail("the " + name + " table holds no value, only its header");
  int64_t missing = 0, first = 0;
  for (size_t r = 1; r < net.slots; ++r)
    if (line_of[r] == 0 && missing++ == 0) first = net.ids[r];
  if (missing > 0)
    return fail("reach " + std::to_string(first) + " has no " + name +
                (missing > 1 ? " (and " + std::to_string(missing - 1) + (missing == 2 ? " more reach)" : " more reaches)") : ""));
  return true;
}
