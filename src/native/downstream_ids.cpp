// Networks given one row a reach with the id of the reach downstream
// (MERIT-Basins, HydroRIVERS, RouteLink, any table with --id and --to), or
// one row a link (any table with --from and --to).
#include <filesystem>
#include <unordered_set>

#include "native/readers.h"

namespace {

// Turns a table of ids into the builder's reaches and links. names_of picks the field names for
// the format, read_downstream_ids reads each row into memory while passing lengths and areas
// straight to the builder, and the links are made only after the last row. They have to wait
// because a row may name a reach that comes later in the table. An id of 0 stands for no reach:
// links from 0 mark starts, and rows to 0 make no link. For MERIT the areas come last, from a
// separate catchment layer.
struct ReachRow {
  int64_t id, to;
  bool minor;  // divergence 2: with --id of the reach, with --from of the row
};

// The fields a layout reads from its reach layer.
struct DownstreamNames {
  // An empty name means the field is not read.
  std::string id, to, divergence, length, area;
  bool rows_are_links = false;
  bool in_metres = false;  // divided by 1000 (not multiplied by 0.001, which is inexact)
};

// For the known formats, an optional field is named only when the layer has it, so its absence is
// no error. Names given by the user are taken unchecked, and a wrong one is reported by found_all.
DownstreamNames names_of(const SourceRead &read, const Layer &layer) {
  DownstreamNames names;
  const NativeFields &given = read.options.fields;
  switch (read.options.format) {
    case NativeFormat::kMerit:
      names.id = "COMID";
      names.to = "NextDownID";
      if (layer.field("lengthkm") >= 0) {
        names.length = "lengthkm";
      } else if (layer.field("length") >= 0) {
        names.length = "length";
        names.in_metres = true;
      }
      break;
    case NativeFormat::kRouteLink:
      names.id = "link";
      names.to = "to";
      if (layer.field("Length") >= 0) {
        names.length = "Length";
        names.in_metres = true;
      }
      break;
    case NativeFormat::kHydroRivers:
      names.id = "HYRIV_ID";
      names.to = "NEXT_DOWN";
      if (layer.field("LENGTH_KM") >= 0) names.length = "LENGTH_KM";
      if (layer.field("CATCH_SKM") >= 0) names.area = "CATCH_SKM";
      break;
    default:
      // Without an id field each row is a link, and its from field takes the place of the id.
      names.rows_are_links = given.id.empty();
      names.id = names.rows_are_links ? given.from : given.id;
      names.to = given.to;
      names.divergence = given.divergence;
      names.length = given.length;
      names.area = given.area;
      if (given.length_in_metres) names.in_metres = true;
      break;
  }
  return names;
}

// A MERIT catchment layer: COMID and unitarea, in the source or in the
// cat_ file beside a riv_ file. Sets `layer.handle` nullptr when none.
Layer catchments_of(void *dataset, const Layer &rivers, Dataset &held) {
  for (const Layer &layer : layers_of(dataset))
    if (layer.handle != rivers.handle && layer.field("COMID") >= 0 &&
        layer.field("unitarea") >= 0)
      return layer;
  const std::filesystem::path source(GDALGetDescription(dataset));
  std::string name = source.filename().string();
  // Only a file whose name starts with riv_ has a partner to look for: riv_x.shp leads to
  // cat_x.shp in the same folder.
  if (name.rfind("riv_", 0) != 0) return Layer{};
  std::error_code failed;
  const std::filesystem::path beside = source.parent_path() / ("cat_" + name.substr(4));
  if (!std::filesystem::is_regular_file(beside, failed)) return Layer{};
  std::string why;
  // The returned layer's handle belongs to this dataset, so the caller must keep `held` alive for
  // as long as it reads the layer. A file that cannot be opened counts as no catchments, and `why`
  // is dropped.
  held = open_vector(beside.string(), why);
  if (!held) return Layer{};
  for (const Layer &layer : layers_of(held.get()))
    if (layer.field("COMID") >= 0 && layer.field("unitarea") >= 0) return layer;
  return Layer{};
}

bool read_areas(SourceRead &read, const Layer &layer) {
  FieldFinder fields(layer);
  const int id = fields.need("COMID");
  const int area = fields.need("unitarea");
  if (!fields.found_all(read.error)) return false;
  read.report.used.push_back(fields.used());
  fields.skip_the_rest();
  read.builder.set_has_areas();
  return for_each_row(layer, read.error, [&](const Row &f, int64_t number) {
    int64_t reach = 0;
    double km2 = 0;
    if (!need_integer(read.error, layer, f, number, id, reach) ||
        !need_number(read.error, layer, f, number, area, km2))
      return false;
    read.builder.add_area(reach, km2);
    return true;
  });
}

}  // namespace

bool read_downstream_ids(SourceRead &read, void *dataset, const Layer &layer) {
  const DownstreamNames names = names_of(read, layer);
  // Lengths and areas are stored by reach id, and one reach may be the from end of several link
  // rows.
  if (names.rows_are_links && (!names.length.empty() || !names.area.empty())) {
    read.error = "--length and --area need --id: a row of --from and --to is a link, not a reach";
    return false;
  }
  FieldFinder fields(layer);
  const int id = fields.need(names.id.c_str());
  const int to = fields.need(names.to.c_str());
  // An optional field without a name is never asked for, so it cannot be reported missing; -1
  // marks it as absent below.
  const int divergence = names.divergence.empty() ? -1 : fields.need(names.divergence.c_str());
  const int length = names.length.empty() ? -1 : fields.need(names.length.c_str());
  const int area = names.area.empty() ? -1 : fields.need(names.area.c_str());
  if (!fields.found_all(read.error)) return false;
  read.report.used.push_back(fields.used());
  fields.skip_the_rest();
  if (length >= 0) read.builder.set_has_lengths();
  if (area >= 0) read.builder.set_has_areas();

  std::vector<ReachRow> rows;
  const bool whole = for_each_row(layer, read.error, [&](const Row &f, int64_t number) {
    ReachRow row{};
    int64_t value = 0;
    double v = 0;
    if (!need_integer(read.error, layer, f, number, id, row.id) ||
        !need_integer(read.error, layer, f, number, to, row.to))
      return false;
    if (divergence >= 0 && !need_integer(read.error, layer, f, number, divergence, value)) return false;
    // Without a divergence field `value` is still 0, so the row is not minor.
    row.minor = value == 2;
    if (length >= 0) {
      if (!need_number(read.error, layer, f, number, length, v)) return false;
      // A length of 1500 metres is stored as 1.5.
      read.builder.add_length(row.id, names.in_metres ? v / 1000.0 : v);
    }
    if (area >= 0) {
      if (!need_number(read.error, layer, f, number, area, v)) return false;
      read.builder.add_area(row.id, v);
    }
    if (!names.rows_are_links) read.builder.add_reach(row.id);
    rows.push_back(row);
    return true;
  });
  if (!whole) return false;

  if (names.rows_are_links) {
    // Every id a row names is a reach of the source, once.
    std::unordered_set<int64_t> named;
    // With rows 5 to 7 and 7 to 0, this adds 5 and 7 once each, in the order they are first named.
    for (const ReachRow &row : rows)
      for (int64_t reach : {row.id, row.to})
        if (reach != 0 && named.insert(reach).second) read.builder.add_reach(reach);
    for (const ReachRow &row : rows) {
      if (row.to == 0) continue;
      // A row from 0 is a start rather than a flow between two reaches, hence the connector code.
      read.builder.add_link(row.id, row.to, row.minor ? 1 : 0,
                            row.id == 0 ? kFlowCodeConnector : kFlowCodeNetwork);
    }
    return true;
  }
  // Both sets must be complete before any link is made: whether a reach is a start, and whether
  // the links into it are minor, can depend on rows further down.
  std::unordered_set<int64_t> entered, minor;
  for (const ReachRow &row : rows) {
    if (row.to != 0) entered.insert(row.to);
    if (row.minor) minor.insert(row.id);
  }
  for (const ReachRow &row : rows) {
    // A reach that no row flows into gets a start link from 0. Rows 1 to 3, 2 to 3 and 3 to 0 give
    // the links 0 to 1, 1 to 3, 0 to 2 and 2 to 3.
    if (!entered.count(row.id)) read.builder.add_link(0, row.id, 0, kFlowCodeConnector);
    // The level comes from the divergence of the reach entered, not of the one left.
    if (row.to != 0) read.builder.add_link(row.id, row.to, minor.count(row.to) ? 1 : 0,
                                           kFlowCodeNetwork);
  }
  if (read.options.format == NativeFormat::kMerit) {
    // Declared outside catchments_of so that a cat_ file opened there stays open until read_areas
    // is done.
    Dataset held;
    const Layer catchments = catchments_of(dataset, layer, held);
    // With no catchment layer the read still succeeds, only without areas.
    if (catchments.handle != nullptr) return read_areas(read, catchments);
  }
  return true;
}
