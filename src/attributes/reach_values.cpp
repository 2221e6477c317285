// A table of one value per reach, "reach_id,NAME" under that header: the
// areas beside a flow table. Read as the lengths table is read: every
// reach needs one number of 0 or more; ids the network lacks are counted.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <string_view>

#include "attributes/attributes.h"
#include "distance/distance.h"
#include "output/output.h"
#include "platform/platform.h"

namespace {

std::string at_line(int64_t line) { return "line " + std::to_string(line) + ": "; }

// "a length", "an area".
std::string article(const std::string &name) {
  const bool vowel = !name.empty() && std::string_view("aeiou").find(name[0]) != std::string_view::npos;
  return (vowel ? "an " : "a ") + name;
}

// What one slice of the rows gave, its lines counted from 1.
struct Slice {
  struct Row {
    Reach reach;
    int64_t line;
    double value;
  };
  std::vector<Row> rows;
  int64_t lines = 0;
  int64_t unknown = 0, first_unknown_id = 0, first_unknown_line = 0;
  int64_t error_line = 0;  // 0 when the slice read to its end
  std::string error;       // without its line
};

void read_slice(std::string_view text, const Network &net, const std::string &name, Slice &out) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const int64_t line = ++out.lines;
    const std::string_view row = trimmed_field(raw);
    if (row.empty()) continue;
    auto fail = [&](std::string why) {
      out.error_line = line;
      out.error = std::move(why);
    };
    const size_t comma = row.find(',');
    int64_t id = 0;
    if (comma == std::string_view::npos || !read_row_id(trimmed_field(row.substr(0, comma)), id))
      return fail("expected reach_id," + name + ", found " + quoted(raw));
    const std::string_view field = trimmed_field(row.substr(comma + 1));
    double v = 0;
    const auto parsed = std::from_chars(field.data(), field.data() + field.size(), v);
    const int64_t as_read = network_id(net, id);
    if (field.empty() || parsed.ec == std::errc::invalid_argument ||
        parsed.ptr != field.data() + field.size() || std::isnan(v))
      return fail("reach " + std::to_string(as_read) + " has " + article(name) + " that is not a number, " +
                  quoted(field));
    if (v < 0) return fail("reach " + std::to_string(as_read) + " has a negative " + name + ", " + std::string(field));
    if (parsed.ec != std::errc() || std::isinf(v))
      return fail("reach " + std::to_string(as_read) + " has " + article(name) + " out of range, " + std::string(field));
    // Tables are mostly written in the network's own order: the reach after
    // the last row's is tried before the index.
    const Reach next = out.rows.empty() ? 1 : out.rows.back().reach + 1;
    const Reach r = as_read == 0                                ? 0
                    : next < net.slots && net.ids[next] == as_read ? next
                                                                  : find_reach(net, as_read);
    if (r == kNoReach || r == 0) {
      if (out.unknown++ == 0) {
        out.first_unknown_id = as_read;
        out.first_unknown_line = line;
      }
      continue;
    }
    out.rows.push_back({r, line, v});
  }
}

}  // namespace

bool read_reach_values(const char *text, size_t size, const Network &net, const std::string &name,
                       ReachValues &values, int workers, const CancelWatch &cancel) {
  values.value.assign(net.slots, 0);
  const std::string header = "reach_id," + name;
  auto fail = [&](std::string why) {
    values.error = std::move(why);
    return false;
  };
  // The header: the first line that is not blank.
  std::string_view rest(text, size);
  int64_t line = 0;
  for (;;) {
    if (rest.empty()) return fail("the " + name + "s table is empty");
    const size_t end = rest.find('\n');
    const std::string_view raw = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    ++line;
    const std::string_view row = trimmed_field(raw);
    if (row.empty()) continue;
    if (row == header || row == "\xEF\xBB\xBF" + header) break;
    return fail(at_line(line) + "expected the header " + header + ", found " + quoted(raw));
  }
  // The rows in slices cut at line ends, read on the threads, then taken in
  // the file's order, so that the first error is the first in the file.
  workers = workers_for(workers);
  // Slices of at most a few megabytes, so that an interrupt is seen soon.
  const size_t slices = std::max<size_t>(1, std::max<size_t>(std::min<size_t>(static_cast<size_t>(workers) * 4, rest.size() / 65536 + 1),
                                                             rest.size() / (size_t{4} << 20)));
  std::vector<size_t> cut(slices + 1, rest.size());
  cut[0] = 0;
  for (size_t k = 1; k < slices; ++k) {
    const size_t at = std::max(cut[k - 1], rest.size() * k / slices);
    const size_t nl = rest.find('\n', at);
    cut[k] = nl == std::string_view::npos ? rest.size() : nl + 1;
  }
  std::vector<Slice> read(slices);
  run_parallel(workers, slices, [&](size_t k) {
    stop_if_cancelled(cancel);
    read_slice(rest.substr(cut[k], cut[k + 1] - cut[k]), net, name, read[k]);
  });
  stop_if_cancelled(cancel);
  // The line of each slice's first row in the file, and the slices up to
  // the first that stopped at an error: those after it count for nothing.
  std::vector<int64_t> first_line(slices + 1, line);
  size_t read_slices = slices;
  for (size_t k = 0; k < slices; ++k) {
    first_line[k + 1] = first_line[k] + read[k].lines;
    if (read[k].error_line != 0 && read_slices == slices) read_slices = k + 1;
  }
  // Each reach's first line, on the threads: the smallest line that names it.
  std::vector<int64_t> line_of(net.slots, 0);
  run_parallel(workers, read_slices, [&](size_t k) {
    for (const Slice::Row &row : read[k].rows) {
      std::atomic_ref<int64_t> at(line_of[row.reach]);
      const int64_t mine = first_line[k] + row.line;
      int64_t seen = at.load(std::memory_order_relaxed);
      while ((seen == 0 || mine < seen) && !at.compare_exchange_weak(seen, mine, std::memory_order_relaxed)) {
      }
    }
  });
  // The row of each reach's first line gives its value; any other row of it
  // is the second of two, and the slice keeps the first such.
  std::vector<const Slice::Row *> second(read_slices, nullptr);
  run_parallel(workers, read_slices, [&](size_t k) {
    for (const Slice::Row &row : read[k].rows) {
      if (line_of[row.reach] == first_line[k] + row.line) {
        values.value[row.reach] = row.value;
      } else if (second[k] == nullptr) {
        second[k] = &row;
      }
    }
  });
  // The first error in the file's order: within a slice, its rows come
  // before the line it stopped at.
  int64_t rows = 0;
  for (size_t k = 0; k < read_slices; ++k) {
    const Slice &s = read[k];
    if (const Slice::Row *row = second[k])
      return fail("lines " + std::to_string(line_of[row->reach]) + " and " + std::to_string(first_line[k] + row->line) +
                  ": reach " + std::to_string(net.ids[row->reach]) + " has two " + name + "s");
    rows += static_cast<int64_t>(s.rows.size());
    if (s.unknown > 0 && values.unknown_ids == 0) {
      values.first_unknown_id = s.first_unknown_id;
      values.first_unknown_line = first_line[k] + s.first_unknown_line;
    }
    values.unknown_ids += s.unknown;
    rows += s.unknown;
    if (s.error_line != 0) return fail(at_line(first_line[k] + s.error_line) + s.error);
  }
  read = {};
  if (rows == 0) return fail("the " + name + "s table holds no " + name + ", only its header");
  // The reaches with no row, counted in slices; the first in dense order named.
  constexpr size_t kCount = size_t{1} << 16;
  const size_t parts = (net.slots + kCount - 1) / kCount;
  std::vector<int64_t> missing_in(parts, 0), first_in(parts, 0);
  run_parallel(workers, parts, [&](size_t p) {
    for (size_t r = std::max<size_t>(1, p * kCount); r < std::min<size_t>(net.slots, (p + 1) * kCount); ++r)
      if (line_of[r] == 0 && missing_in[p]++ == 0) first_in[p] = net.ids[r];
  });
  int64_t missing = 0, first = 0;
  for (size_t p = 0; p < parts; ++p) {
    if (missing == 0) first = first_in[p];
    missing += missing_in[p];
  }
  if (missing > 0)
    return fail("reach " + std::to_string(first) + " has no " + name +
                (missing > 1 ? " (and " + std::to_string(missing - 1) + (missing == 2 ? " more reach)" : " more reaches)") : ""));
  return true;
}
