// NHDPlusV2 flowlines: links by node matching, ToNode of one flowline to
// FromNode of the next.
#include <strings.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "native/readers.h"
#include "native/sorting.h"

namespace {

constexpr int64_t kCoastlineFcode = 56600;

// Flowlines a thread matches at a time.
constexpr size_t kFlowlinesASlice = 1 << 16;

bool is_coastline(std::string_view ftype) {
  return ftype.size() == 9 && strncasecmp(ftype.data(), "Coastline", 9) == 0;
}

struct Flowline {
  int64_t comid, from_node, to_node;
  int32_t divergence;
  bool start, coastline;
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

  std::vector<Flowline> lines;
  // Room for every flowline at once, where the driver counts them cheaply:
  // growing vectors of millions of rows costs more than filling them.
  const int64_t expected = OGR_L_GetFeatureCount(layer.handle, FALSE);
  if (expected > 0) {
    const size_t rows = static_cast<size_t>(expected);
    lines.reserve(rows);
    read.builder.reserve(rows, length >= 0 ? rows : 0, area >= 0 ? rows : 0);
  }
  // The rows of each batch read on a thread into a part of their own; the
  // parts then join in the layer's order.
  struct Part {
    std::vector<Flowline> lines;
    std::vector<double> lengths, areas;  // one a line, when the layer has them
    std::string error;
  };
  std::vector<Part> parts;
  const auto take = [&](const Row &f, int64_t number, Part &part) {
    Flowline line{};
    int64_t value = 0;
    std::string &error = part.error;
    if (!need_integer(error, layer, f, number, comid, line.comid) ||
        !need_integer(error, layer, f, number, from_node, line.from_node) ||
        !need_integer(error, layer, f, number, to_node, line.to_node))
      return false;
    if (!may_integer(error, layer, f, number, divergence, value)) return false;
    line.divergence = value == 2 ? 2 : 0;
    if (!may_integer(error, layer, f, number, start_flag, value)) return false;
    line.start = value == 1;
    if (!may_integer(error, layer, f, number, fcode, value)) return false;
    line.coastline = value == kCoastlineFcode ||
                     (ftype >= 0 && is_coastline(read_text(f, ftype)));
    double v = 0;
    if (length >= 0) {
      if (!need_number(error, layer, f, number, length, v)) return false;
      part.lengths.push_back(v);
    }
    if (area >= 0) {
      if (!need_number(error, layer, f, number, area, v)) return false;
      part.areas.push_back(v);
    }
    part.lines.push_back(line);
    return true;
  };
  const bool whole = for_each_row_on_threads(layer, read.error, parts, take);
  if (whole)
    for (const Part &part : parts)
      for (size_t i = 0; i < part.lines.size(); ++i) {
        const Flowline &line = part.lines[i];
        if (length >= 0) read.builder.add_length(line.comid, part.lengths[i]);
        if (area >= 0) read.builder.add_area(line.comid, part.areas[i]);
        read.builder.add_reach(line.comid);
        lines.push_back(line);
      }
  if (!whole) return false;

  // The flowlines leaving each node, in the layer's order: sorted pairs,
  // not a node per flowline.
  std::vector<std::pair<int64_t, size_t>> leaving;
  leaving.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) leaving.emplace_back(lines[i].from_node, i);
  parallel_sort(leaving);
  // Where each flowline's ToNode begins among the leaving pairs, and how
  // many leave it: the flowlines sorted by ToNode are merged with them
  // once, rather than each searched for on its own (a search of millions
  // is a cache miss a step).
  constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<size_t> first_leaving(lines.size(), kNone), leaving_count(lines.size(), 0);
  {
    std::vector<std::pair<int64_t, size_t>> arriving;
    arriving.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) arriving.emplace_back(lines[i].to_node, i);
    parallel_sort(arriving);
    size_t j = 0, run_end = 0;
    for (const auto &[node, i] : arriving) {
      while (j < leaving.size() && leaving[j].first < node) ++j;
      if (j == leaving.size() || leaving[j].first != node) continue;
      if (run_end <= j) {
        run_end = j;
        while (run_end < leaving.size() && leaving[run_end].first == node) ++run_end;
      }
      first_leaving[i] = j;
      leaving_count[i] = run_end - j;
    }
  }
  // Each slice of the flowlines counts its links, then sets them in place
  // on a thread, in the layer's order.
  const size_t slices = lines.size() / kFlowlinesASlice + 1;
  const auto slice_end = [&](size_t slice) {
    return std::min(lines.size(), (slice + 1) * kFlowlinesASlice);
  };
  std::vector<size_t> at(slices + 1, 0);
  run_parallel(worker_count(), slices, [&](size_t slice) {
    size_t links = 0;
    for (size_t i = slice * kFlowlinesASlice; i < slice_end(slice); ++i)
      links += (lines[i].start ? 1 : 0) + leaving_count[i];
    at[slice + 1] = links;
  });
  for (size_t slice = 0; slice < slices; ++slice) at[slice + 1] += at[slice];
  const size_t first = read.builder.extend_links(at[slices]);
  run_parallel(worker_count(), slices, [&](size_t slice) {
    size_t k = first + at[slice];
    for (size_t i = slice * kFlowlinesASlice; i < slice_end(slice); ++i) {
      const Flowline &a = lines[i];
      if (a.start) read.builder.set_link(k++, 0, a.comid, 0, kFlowCodeConnector);
      for (size_t n = 0; n < leaving_count[i]; ++n) {
        const Flowline &b = lines[leaving[first_leaving[i] + n].second];
        read.builder.set_link(k++, a.comid, b.comid, b.divergence == 2 ? 1 : 0,
                              a.coastline || b.coastline ? kFlowCodeConnector : kFlowCodeNetwork);
      }
    }
  });
  return true;
}
