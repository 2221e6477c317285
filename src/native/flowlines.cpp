// NHDPlusV2 flowlines: links by node matching, ToNode of one flowline to
// FromNode of the next.
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "native/readers.h"
#include "native/node_table.h"

namespace {

constexpr int64_t kCoastlineFcode = 56600;

// Flowlines a thread matches at a time.
constexpr size_t kFlowlinesASlice = 1 << 16;

// Flowlines a thread starts the probes of ahead of their use; a probe of
// two steps starts its first step twice as far ahead.
constexpr size_t kAhead = 8;

bool is_coastline(std::string_view ftype) {
  return ftype.size() == 9 && strncasecmp(ftype.data(), "Coastline", 9) == 0;
}

// What a flowline's attributes say of it, as bits.
constexpr uint8_t kEnteredAsMinor = 1;  // Divergence 2: the links into it are minor
constexpr uint8_t kStarts = 2;          // StartFlag 1
constexpr uint8_t kCoastline = 4;

// Enters rows [begin, end) of `from_node` at their FromNodes.
void enter_rows(NodeTable &nodes, const int64_t *from_node, size_t begin, size_t end) {
  for (size_t i = begin; i < end; ++i) {
    if (i + kAhead < end) nodes.prefetch_home(from_node[i + kAhead]);
    nodes.enter(i);
  }
}

// The nodes and marks of the flowlines by row; their COMIDs are the
// builder's reaches of the same rows.
struct Flowlines {
  GrowingArray<int64_t> from_node, to_node;
  GrowingArray<uint8_t> marks;
};

}  // namespace

bool read_nhdplusv2(SourceRead &read, const Layer &layer) {
  FieldFinder fields(layer);
  const int comid = fields.need("COMID");
  const int from_node = fields.need("FromNode");
  const int to_node = fields.need("ToNode");
  if (!fields.found_all(read.error)) return false;
  const int divergence = fields.may({"Divergence"});
  const int start_flag = fields.may({"StartFlag"});
  const int ftype = fields.may({"FTYPE"});
  const int fcode = fields.may({"FCODE"});
  const int length = fields.may({"LENGTHKM"});
  const int area = fields.may({"AreaSqKM"});
  read.report.used.push_back(fields.used());
  fields.skip_the_rest();
  if (length >= 0) read.builder.set_has_lengths();
  if (area >= 0) read.builder.set_has_areas();
  // Every link is from a flowline's COMID (or 0) to a flowline's COMID:
  // its ends are rows of the layer.
  read.builder.set_ends_are_reaches();
  if (read.options.number_links) read.builder.keep_link_rows();

  NetworkBuilder &builder = read.builder;
  Flowlines lines;
  const int workers = worker_count();
  // The tables of the FromNodes and of the reaches are filled a batch at a
  // time as its rows are taken, while the calling thread reads: made with
  // the first room, for as many rows. Room made again (the driver's count
  // was not the rows) leaves them to be filled after the read, from every
  // row.
  std::unique_ptr<NodeTable> entered;
  bool entering = false, room_made = false;
  // The rows are set in place by their number, on the threads.
  const auto room = [&](int64_t rows) {
    const size_t n = static_cast<size_t>(rows);
    builder.resize_reaches(n);
    lines.from_node.resize(n);
    lines.to_node.resize(n);
    lines.marks.resize(n);
    entering = !room_made && n > 0 && n < UINT32_MAX;
    room_made = true;
    entered.reset();
    builder.drop_reach_table();
    if (!entering) return;
    entered = std::make_unique<NodeTable>(n, lines.from_node.begin(), workers);
    builder.make_reach_table(n, workers);
  };
  const auto take = [&](const Row &f, int64_t number, std::string &error) {
    const size_t at = static_cast<size_t>(number - 1);
    int64_t id = 0, from = 0, to = 0, value = 0;
    if (!need_integer(error, layer, f, number, comid, id) ||
        !need_integer(error, layer, f, number, from_node, from) ||
        !need_integer(error, layer, f, number, to_node, to))
      return false;
    uint8_t marks = 0;
    if (!may_integer(error, layer, f, number, divergence, value)) return false;
    if (value == 2) marks |= kEnteredAsMinor;
    if (!may_integer(error, layer, f, number, start_flag, value)) return false;
    if (value == 1) marks |= kStarts;
    if (!may_integer(error, layer, f, number, fcode, value)) return false;
    if (value == kCoastlineFcode || (ftype >= 0 && is_coastline(read_text(f, ftype))))
      marks |= kCoastline;
    double v = 0;
    if (length >= 0) {
      if (!need_number(error, layer, f, number, length, v)) return false;
      builder.set_length(at, id, v);
    }
    if (area >= 0) {
      if (!need_number(error, layer, f, number, area, v)) return false;
      builder.set_area(at, id, v);
    }
    builder.set_reach(at, id);
    lines.from_node[at] = from;
    lines.to_node[at] = to;
    lines.marks[at] = marks;
    // The batch's last row: every row of it is set.
    if (entering && f.index + 1 == f.batch->rows) {
      const size_t first = at + 1 - static_cast<size_t>(f.batch->rows);
      enter_rows(*entered, lines.from_node.begin(), first, at + 1);
      builder.enter_reaches(first, at + 1);
    }
    return true;
  };
  if (!for_each_row_on_threads(layer, read.error, take, room)) return false;
  const size_t n = builder.reaches();
  if (n >= UINT32_MAX) {
    read.error = "layer " + layer.name + " holds more flowlines than the reader matches";
    return false;
  }

  // The flowlines leaving each node, from one table of the FromNodes
  // filled on the threads: each ToNode is then one probe.
  const size_t slices = n / kFlowlinesASlice + 1;
  const auto slice_end = [&](size_t slice) { return std::min(n, (slice + 1) * kFlowlinesASlice); };
  if (!entering) {
    entered = std::make_unique<NodeTable>(n, lines.from_node.begin(), workers);
    run_parallel(workers, slices, [&](size_t slice) {
      enter_rows(*entered, lines.from_node.begin(), slice * kFlowlinesASlice, slice_end(slice));
    });
  }
  const NodeTable &nodes = *entered;
  // Each slice of the flowlines counts its links, then sets them in place
  // on a thread, in the layer's order: a flowline's start link, then its
  // links to the flowlines leaving its ToNode in their order.
  std::unique_ptr<uint32_t[]> arriving = uninitialized_array<uint32_t>(n);  // `last` at its ToNode
  std::vector<size_t> at(slices + 1, 0);
  run_parallel(workers, slices, [&](size_t slice) {
    size_t links = 0;
    for (size_t i = slice * kFlowlinesASlice; i < slice_end(slice); ++i) {
      if (i + 2 * kAhead < slice_end(slice)) nodes.prefetch_home(lines.to_node[i + 2 * kAhead]);
      if (i + kAhead < slice_end(slice)) nodes.prefetch_past_home(lines.to_node[i + kAhead]);
      arriving[i] = nodes.last_leaving(lines.to_node[i]);
      if ((lines.marks[i] & kStarts) != 0) ++links;
      for (uint32_t b = arriving[i]; b != 0; b = nodes.before(b)) ++links;
    }
    at[slice + 1] = links;
  });
  for (size_t slice = 0; slice < slices; ++slice) at[slice + 1] += at[slice];
  const size_t first = builder.extend_links(at[slices]);
  const bool rows = builder.keeps_link_rows();
  run_parallel(workers, slices, [&](size_t slice) {
    size_t k = first + at[slice];
    std::vector<uint32_t> leaving;
    for (size_t i = slice * kFlowlinesASlice; i < slice_end(slice); ++i) {
      // The flowline entered by the link ahead: its reach, marks and the
      // row before it at its node.
      if (i + kAhead < slice_end(slice))
        if (const uint32_t ahead = arriving[i + kAhead]; ahead != 0) {
          nodes.prefetch_row(ahead);
          builder.prefetch_reach(ahead - 1);
          prefetch(&lines.marks[ahead - 1]);
        }
      const int64_t a = builder.reach(i);
      const uint32_t row_a = static_cast<uint32_t>(i + 1);
      if ((lines.marks[i] & kStarts) != 0) {
        if (rows) builder.set_link_rows(k, 0, row_a);
        builder.set_link(k++, 0, a, 0, kFlowCodeConnector);
      }
      const auto link_to = [&](uint32_t b) {
        if (rows) builder.set_link_rows(k, row_a, b + 1);
        builder.set_link(k++, a, builder.reach(b), (lines.marks[b] & kEnteredAsMinor) != 0 ? 1 : 0,
                         ((lines.marks[i] | lines.marks[b]) & kCoastline) != 0 ? kFlowCodeConnector
                                                                               : kFlowCodeNetwork);
      };
      const uint32_t last = arriving[i];
      if (last == 0) continue;
      // Most nodes are left by one flowline; the others, in the layer's order.
      if (nodes.before(last) == 0) {
        link_to(last - 1);
        continue;
      }
      leaving.clear();
      for (uint32_t b = last; b != 0; b = nodes.before(b)) leaving.push_back(b - 1);
      std::sort(leaving.begin(), leaving.end());
      for (uint32_t b : leaving) link_to(b);
    }
  });
  return true;
}
