// The attribute rows, numbers in their shortest exact form. The rows go by
// ascending id while the columns are by dense reach, so a row reads eleven
// columns at scattered places: formatted one by one, each row waits on a
// dozen cache misses in turn. A block's values are instead gathered column
// by column first, where the loads of many rows are in flight at once, and
// then formatted from the block's own arrays.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "attributes/attributes.h"
#include "base/short_decimal.h"
#include "output/ordered_blocks.h"
#include "platform/platform.h"

namespace {

constexpr size_t kGatherRows = 2048;        // rows gathered at a time
constexpr size_t kBlockRows = size_t{1} << 13;  // rows a task formats: two blocks a thread stay small
constexpr size_t kFieldBytes = 32;          // room for any field: a shortest double takes 24

// The fields of one row, in the order written.
struct RowValues {
  int64_t id, hydroseq, terminal, levelpath;
  double pathlength, arbolate, total_area, routed_area;
  int32_t order, calc;
  int64_t count;
};

template <class T>
char *put_number(char *at, T value) {
  return std::to_chars(at, at + kFieldBytes, value).ptr;
}

// A value of few decimals (a length or an area as published, a short sum
// of them) skips the general search for shortest digits: same bytes.
char *put_number(char *at, double value) { return put_shortest(at, value); }

// One row's fields from `at` on, without its line end; `areas` false leaves
// both area fields empty. Returns the end.
char *put_row(char *at, const RowValues &v, bool areas) {
  at = put_number(at, v.id);
  *at++ = ',';
  at = put_number(at, v.hydroseq);
  *at++ = ',';
  at = put_number(at, v.terminal);
  *at++ = ',';
  at = put_number(at, v.levelpath);
  *at++ = ',';
  at = put_number(at, v.pathlength);
  *at++ = ',';
  at = put_number(at, v.arbolate);
  *at++ = ',';
  if (areas) at = put_number(at, v.total_area);
  *at++ = ',';
  if (areas) at = put_number(at, v.routed_area);
  *at++ = ',';
  at = put_number(at, v.order);
  *at++ = ',';
  at = put_number(at, v.calc);
  *at++ = ',';
  return put_number(at, v.count);
}

// One row into `text`; `areas` false leaves both area fields empty.
void append_row(const RowValues &v, bool areas, std::string &text) {
  char row[12 * kFieldBytes];
  char *at = put_row(row, v, areas);
  *at++ = '\n';
  text.append(row, static_cast<size_t>(at - row));
}

}  // namespace

const char kAttributeHeader[] =
    "reach_id,hydroseq,terminal_id,levelpath_id,pathlength,arbolate_sum,total_area,"
    "divergence_routed_area,stream_order,stream_calc,upstream_count\n";

void append_attribute_row(const Network &net, const NetworkAttributes &a, Reach r, std::string &text) {
  const bool areas = !a.total_area.empty();
  const RowValues v{net.ids[r],         a.hydroseq[r],        net.ids[a.terminal[r]],
                    a.levelpath[r],     a.pathlength[r],      a.arbolate_sum[r],
                    areas ? a.total_area[r] : 0, areas ? a.routed_area[r] : 0,
                    a.stream_order[r],  a.stream_calc[r],     a.upstream_count[r]};
  append_row(v, areas, text);
}

namespace {

// The most bytes a row takes, with `extra` fields of sums after its own.
size_t most_row_bytes(size_t extra) { return (12 + extra) * kFieldBytes; }

// The rows [first, last) by ascending id at `at`, which has room for
// most_row_bytes a row; returns the end.
char *put_attribute_rows(const Network &net, const NetworkAttributes &a, size_t first, size_t last, char *at,
                         bool sums) {
  const bool areas = !a.total_area.empty();
  // Each accumulated column gives two fields, the total and the routed sum.
  const size_t extra = sums ? 2 * a.accumulated_total.size() : 0;
  std::vector<RowValues> v(std::min(kGatherRows, last - first));
  std::vector<Reach> terminal(v.size());
  std::vector<double> sum(extra * v.size());  // field by field, a block's rows each
  for (size_t from = first; from < last; from += kGatherRows) {
    const size_t n = std::min(kGatherRows, last - from);
    const Reach *r = a.by_id.data() + from;
    // A column at a time: each loop's loads are independent of each other.
    for (size_t i = 0; i < n; ++i) v[i].id = net.ids[r[i]];
    for (size_t i = 0; i < n; ++i) v[i].hydroseq = a.hydroseq[r[i]];
    for (size_t i = 0; i < n; ++i) terminal[i] = a.terminal[r[i]];
    for (size_t i = 0; i < n; ++i) v[i].terminal = net.ids[terminal[i]];
    for (size_t i = 0; i < n; ++i) v[i].levelpath = a.levelpath[r[i]];
    for (size_t i = 0; i < n; ++i) v[i].pathlength = a.pathlength[r[i]];
    for (size_t i = 0; i < n; ++i) v[i].arbolate = a.arbolate_sum[r[i]];
    if (areas) {
      for (size_t i = 0; i < n; ++i) v[i].total_area = a.total_area[r[i]];
      for (size_t i = 0; i < n; ++i) v[i].routed_area = a.routed_area[r[i]];
    }
    for (size_t i = 0; i < n; ++i) v[i].order = a.stream_order[r[i]];
    for (size_t i = 0; i < n; ++i) v[i].calc = a.stream_calc[r[i]];
    for (size_t i = 0; i < n; ++i) v[i].count = a.upstream_count[r[i]];
    for (size_t f = 0; f < extra; ++f) {
      const std::vector<double> &column = f % 2 == 0 ? a.accumulated_total[f / 2] : a.accumulated_routed[f / 2];
      double *into = sum.data() + f * n;
      for (size_t i = 0; i < n; ++i) into[i] = column[r[i]];
    }
    for (size_t i = 0; i < n; ++i) {
      at = put_row(at, v[i], areas);
      // A sum that no value reached is an empty field.
      for (size_t f = 0; f < extra; ++f) {
        *at++ = ',';
        if (const double s = sum[f * n + i]; !std::isnan(s)) at = put_number(at, s);
      }
      *at++ = '\n';
    }
  }
  return at;
}

}  // namespace

void append_attribute_rows(const Network &net, const NetworkAttributes &a, size_t first, size_t last,
                           std::string &text, bool sums) {
  const size_t extra = sums ? 2 * a.accumulated_total.size() : 0;
  const size_t had = text.size();
  text.resize(had + (last - first) * most_row_bytes(extra));
  char *end = put_attribute_rows(net, a, first, last, text.data() + had, sums);
  text.resize(static_cast<size_t>(end - text.data()));
}

void write_attribute_rows(const Network &net, const NetworkAttributes &a, int workers,
                          const std::function<void(const char *, size_t)> &write,
                          const std::vector<std::string> &accumulated,
                          const std::function<void(const char *, size_t, uint64_t)> &write_at) {
  std::string header(kAttributeHeader, std::strlen(kAttributeHeader) - 1);
  for (const std::string &name : accumulated)
    for (const char *suffix : {"_total", "_routed"}) {
      // A name read from a quoted header field goes back quoted, so that its
      // commas and quotes split no field.
      const std::string field = name + suffix;
      const bool quote = field.find_first_of(",\"\r\n") != std::string::npos || field.front() == ' ' ||
                         field.front() == '\t';
      header += quote ? ",\"" : ",";
      for (const char c : field) {
        if (quote && c == '"') header += '"';
        header += c;
      }
      if (quote) header += '"';
    }
  header += '\n';
  write(header.data(), header.size());
  const bool sums = !accumulated.empty();
  workers = workers_for(workers);
  const size_t rows = a.by_id.size();
  BlockStream text;
  text.blocks = (rows + kBlockRows - 1) / kBlockRows;
  text.most_bytes = kBlockRows * most_row_bytes(sums ? 2 * a.accumulated_total.size() : 0);
  text.format = [&](char *at, size_t k) {
    const size_t begin = k * kBlockRows;
    return put_attribute_rows(net, a, begin, std::min(rows, begin + kBlockRows), at, sums);
  };
  text.write = [&write](const char *bytes, size_t size) {
    write(bytes, size);
    return true;
  };
  if (write_at) {
    text.write_at = [&write_at](const char *bytes, size_t size, uint64_t offset) {
      write_at(bytes, size, offset);
      return true;
    };
  }
  // Two buffers a thread: the writes go on back to back while the blocks
  // ahead format.
  write_ordered_blocks({text}, workers, 2 * static_cast<size_t>(workers));
}
