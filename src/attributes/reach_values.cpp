// A table of one value per reach, "reach_id,NAME" under that header: the
// areas beside a flow table. Read as the lengths table is read: every
// reach needs one number of 0 or more; ids the network lacks are counted.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <string_view>

#include "attributes/attributes.h"
#include "attributes/column.h"
#include "attributes/table_lines.h"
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
  std::vector<Row> rows;  // kept by the exact pass alone
  int64_t lines = 0;
  int64_t found = 0;      // rows whose id is a reach
  int64_t unknown = 0, first_unknown_id = 0, first_unknown_line = 0;
  int64_t error_line = 0;  // 0 when the slice read to its end
  std::string error;       // without its line
  bool repeats = false;    // a reach this slice named was named before
};

// Reads the rows of one slice. `take(r, line, value)` is given each row
// whose id is a reach; the rest are counted.
template <class Take>
void read_slice(std::string_view text, const Network &net, const std::string &name, Slice &out, Take &&take) {
  Reach last = 0;
  while (!text.empty()) {
    const std::string_view raw = take_line(text);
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
    const Reach next = last + 1;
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
    last = r;
    ++out.found;
    take(r, line, v + 0.0);  // -0 reads as 0, as in the lengths of distances
  }
}

// The table's rows after its header, cut in slices at line ends.
struct Slices {
  std::string_view rows;
  std::vector<size_t> cut;  // slice k is rows[cut[k], cut[k + 1])
  size_t count() const { return cut.size() - 1; }
  std::string_view operator[](size_t k) const { return rows.substr(cut[k], cut[k + 1] - cut[k]); }
};

Slices cut_slices(std::string_view rows, int workers) {
  // Slices of at most a few megabytes, so that an interrupt is seen soon.
  const size_t slices = std::max<size_t>(1, std::max<size_t>(std::min<size_t>(static_cast<size_t>(workers) * 4, rows.size() / 65536 + 1),
                                                             rows.size() / (size_t{4} << 20)));
  Slices s{rows, std::vector<size_t>(slices + 1, rows.size())};
  s.cut[0] = 0;
  for (size_t k = 1; k < slices; ++k) {
    const size_t at = std::max(s.cut[k - 1], rows.size() * k / slices);
    const size_t nl = rows.find('\n', at);
    s.cut[k] = nl == std::string_view::npos ? rows.size() : nl + 1;
  }
  return s;
}

// The line of each slice's first row in the file, after the header on
// line `header_line`.
std::vector<int64_t> first_lines(const std::vector<Slice> &read, int64_t header_line) {
  std::vector<int64_t> first_line(read.size() + 1, header_line);
  for (size_t k = 0; k < read.size(); ++k) first_line[k + 1] = first_line[k] + read[k].lines;
  return first_line;
}

// The slices up to the first that stopped at an error: those after it count for nothing.
size_t slices_read(const std::vector<Slice> &read) {
  for (size_t k = 0; k < read.size(); ++k)
    if (read[k].error_line != 0) return k + 1;
  return read.size();
}

// The unknown ids of one slice added to `values`.
void count_unknown(const Slice &s, int64_t first_line, ReachValues &values) {
  if (s.unknown > 0 && values.unknown_ids == 0) {
    values.first_unknown_id = s.first_unknown_id;
    values.first_unknown_line = first_line + s.first_unknown_line;
  }
  values.unknown_ids += s.unknown;
}

// The reaches that `has(r)` says no row named, counted in slices; the
// first in dense order named. An error text, empty when every reach has one.
template <class Has>
std::string missing_reaches(const Network &net, const std::string &name, int workers, Has &&has) {
  constexpr size_t kCount = size_t{1} << 16;
  const size_t parts = (net.slots + kCount - 1) / kCount;
  std::vector<int64_t> missing_in(parts, 0), first_in(parts, 0);
  run_parallel(workers, parts, [&](size_t p) {
    for (size_t r = std::max<size_t>(1, p * kCount); r < std::min<size_t>(net.slots, (p + 1) * kCount); ++r)
      if (!has(r) && missing_in[p]++ == 0) first_in[p] = net.ids[r];
  });
  int64_t missing = 0, first = 0;
  for (size_t p = 0; p < parts; ++p) {
    if (missing == 0) first = first_in[p];
    missing += missing_in[p];
  }
  if (missing == 0) return {};
  return "reach " + std::to_string(first) + " has no " + name +
         (missing > 1 ? " (and " + std::to_string(missing - 1) + (missing == 2 ? " more reach)" : " more reaches)") : "");
}

enum class Claimed { kGood, kBad, kTwice };

// The rows read once, each value put in place as it is read: a reach
// claims its place with a byte, so that no row is kept. kBad with
// `values.error` set, or kTwice when some reach was named twice, which
// only read_keeping tells rightly: `values` is then to be read again.
Claimed read_claiming(const Slices &slices, int64_t header_line, const Network &net, const std::string &name,
                      ReachValues &values, int workers, const CancelWatch &cancel) {
  Column<uint8_t> claimed(net.slots, 0, workers);
  std::vector<Slice> read(slices.count());
  double *value = values.value.data();
  run_parallel(workers, slices.count(), [&](size_t k) {
    stop_if_cancelled(cancel);
    Slice &s = read[k];
    read_slice(slices[k], net, name, s, [&](Reach r, int64_t, double v) {
      if (std::atomic_ref<uint8_t>(claimed[r]).exchange(1, std::memory_order_relaxed) != 0) s.repeats = true;
      else value[r] = v;
    });
  });
  stop_if_cancelled(cancel);
  for (const Slice &s : read)
    if (s.repeats) return Claimed::kTwice;
  auto fail = [&](std::string why) {
    values.error = std::move(why);
    return Claimed::kBad;
  };
  const std::vector<int64_t> first_line = first_lines(read, header_line);
  int64_t rows = 0;
  for (size_t k = 0; k < slices_read(read); ++k) {
    const Slice &s = read[k];
    rows += s.found + s.unknown;
    count_unknown(s, first_line[k], values);
    if (s.error_line != 0) return fail(at_line(first_line[k] + s.error_line) + s.error);
  }
  if (rows == 0) return fail("the " + name + "s table holds no " + name + ", only its header");
  std::string missing = missing_reaches(net, name, workers, [&](size_t r) { return claimed[r] != 0; });
  return missing.empty() ? Claimed::kGood : fail(std::move(missing));
}

// The rows read and kept, then taken in the file's order, so that of two
// rows of one reach the first in the file gives its line.
bool read_keeping(const Slices &slices, int64_t header_line, const Network &net, const std::string &name,
                  ReachValues &values, int workers, const CancelWatch &cancel) {
  auto fail = [&](std::string why) {
    values.error = std::move(why);
    return false;
  };
  std::vector<Slice> read(slices.count());
  run_parallel(workers, slices.count(), [&](size_t k) {
    stop_if_cancelled(cancel);
    Slice &s = read[k];
    read_slice(slices[k], net, name, s, [&](Reach r, int64_t line, double v) { s.rows.push_back({r, line, v}); });
  });
  stop_if_cancelled(cancel);
  const std::vector<int64_t> first_line = first_lines(read, header_line);
  const size_t read_slices = slices_read(read);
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
    rows += s.found + s.unknown;
    count_unknown(s, first_line[k], values);
    if (s.error_line != 0) return fail(at_line(first_line[k] + s.error_line) + s.error);
  }
  read = {};
  if (rows == 0) return fail("the " + name + "s table holds no " + name + ", only its header");
  std::string missing = missing_reaches(net, name, workers, [&](size_t r) { return line_of[r] != 0; });
  return missing.empty() || fail(std::move(missing));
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
    const std::string_view raw = take_line(rest);
    ++line;
    const std::string_view row = trimmed_field(raw);
    if (row.empty()) continue;
    if (row == header || row == "\xEF\xBB\xBF" + header) break;
    return fail(at_line(line) + "expected the header " + header + ", found " + quoted(raw));
  }
  // The rows in slices cut at line ends, read on the threads. Tables
  // almost always name each reach once, and are read in one pass that
  // keeps no row; one that names a reach twice is read again, keeping its
  // rows, to tell which two lines.
  workers = workers_for(workers);
  const Slices slices = cut_slices(rest, workers);
  const Claimed claimed = read_claiming(slices, line, net, name, values, workers, cancel);
  if (claimed != Claimed::kTwice) return claimed == Claimed::kGood;
  values.value.assign(net.slots, 0);  // kTwice left the rest as it was
  return read_keeping(slices, line, net, name, values, workers, cancel);
}
