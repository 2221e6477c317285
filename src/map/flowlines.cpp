// The flowlines of a source through GDAL: features found by their reach id
// or by where they lie, their lines taken into WGS 84 by PROJ.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include "map/map.h"

namespace {

// The reach id fields of the layouts the reader knows, and the fields that
// give a flowline's stream order, each list in the order they are tried.
constexpr const char *kIdFields[] = {"COMID", "NHDPlusID", "HYRIV_ID", "FEATUREID", "link"};
// The order matters to both users of this list: a layer with StreamCalc and StreamOrde gets
// StreamOrde, whichever column stands first in it.
constexpr const char *kOrderFields[] = {"StreamOrde", "StreamCalc", "ORD_STRA"};

// GDAL's messages stay off standard error while the source is read: the
// reader reports what failed itself.
struct QuietErrors {
  // The handler is pushed on GDAL's stack and the last error cleared, so that an error found later
  // under this guard arose while it stood and is not left from an earlier call.
  QuietErrors() {
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
  }
  ~QuietErrors() { CPLPopErrorHandler(); }
  // A copy would pop the handler a second time and take off one that somebody else had pushed.
  QuietErrors(const QuietErrors &) = delete;
  QuietErrors &operator=(const QuietErrors &) = delete;
};

// GDAL's last message as an own string, or `otherwise` where GDAL left none. It must be taken
// before the next CPLErrorReset, which a new QuietErrors also does.
std::string last_gdal_error(const char *otherwise) {
  const char *message = CPLGetLastErrorMsg();
  return message != nullptr && *message != '\0' ? message : otherwise;
}

// wkbFlatten drops the Z and M variants, so a 3D line layer counts as well. A layer of unknown
// type is let through, since it may hold lines; its id field then decides in open().
bool is_line_layer(OGRLayerH layer) {
  const OGRwkbGeometryType type = wkbFlatten(OGR_L_GetGeomType(layer));
  return type == wkbLineString || type == wkbMultiLineString || type == wkbUnknown ||
         type == wkbCompoundCurve || type == wkbMultiCurve || type == wkbCircularString;
}

// Returns the index of the first name that the layer has, by the order of `names` and not of the
// columns, or -1 when it has none of them.
int first_field(OGRFeatureDefnH definition, std::initializer_list<const char *> names) {
  for (const char *name : names) {
    const int field = OGR_FD_GetFieldIndex(definition, name);  // in any case
    if (field >= 0) return field;
  }
  return -1;
}

// The layers and their fields, for the error of a source without flowlines.
std::string describe_layers(GDALDatasetH dataset) {
  // Builds text such as "layer rivers (Line String; fields COMID, name); layer gauges (no
  // geometry)", with the first field of a layer opening its list and the layers parted by
  // semicolons.
  std::string text;
  for (int i = 0; i < GDALDatasetGetLayerCount(dataset); ++i) {
    OGRLayerH layer = GDALDatasetGetLayer(dataset, i);
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    if (!text.empty()) text += "; ";
    text += std::string("layer ") + OGR_L_GetName(layer) + " (" +
            (OGR_L_GetGeomType(layer) == wkbNone ? "no geometry" : OGRGeometryTypeToName(OGR_L_GetGeomType(layer)));
    for (int f = 0; f < OGR_FD_GetFieldCount(definition); ++f)
      text += std::string(f == 0 ? "; fields " : ", ") + OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, f));
    text += ")";
  }
  return text.empty() ? "no layer" : text;
}

// A reach id read exactly: an integer field as it is, a Real only where it
// holds an integer a double holds exactly, a text as its digits.
bool read_id(OGRFeatureH feature, int field, OGRFieldType type, int64_t &id) {
  // An unset or null id would otherwise come out as a number, and the feature would pass for a
  // reach of that id.
  if (!OGR_F_IsFieldSetAndNotNull(feature, field)) return false;
  if (type == OFTInteger || type == OFTInteger64) {
    id = OGR_F_GetFieldAsInteger64(feature, field);
    return true;
  }
  if (type == OFTReal) {
    const double value = OGR_F_GetFieldAsDouble(feature, field);
    // 12.0 gives 12, while 12.5 is refused. NaN is refused because it differs from itself,
    // infinity by the bound of 2^53, past which neighbouring integers share one double.
    if (std::floor(value) != value || std::fabs(value) > 9007199254740992.0) return false;
    id = static_cast<int64_t>(value);
    return true;
  }
  std::string_view text = OGR_F_GetFieldAsString(feature, field);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // The parse must end where the text ends: " 123 " gives 123 once its spaces are gone, but "123a"
  // stops early and is refused. A number too large for 64 bits is refused through parsed.ec.
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), id);
  return !text.empty() && parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
}

// The line parts of a geometry, curves made into lines.
void add_parts(OGRGeometryH geometry, Flowline &line) {
  // Recurses through collections and appends to `line`, so that parts keep their order. Types
  // other than lines, curves and collections, such as points and polygons, add nothing.
  const OGRwkbGeometryType type = wkbFlatten(OGR_G_GetGeometryType(geometry));
  if (OGR_GT_IsNonLinear(type)) {
    // The linear geometry is a new object that belongs to this call, so it is destroyed once its
    // points are copied. The original stays with its feature.
    OGRGeometryH linear = OGR_G_GetLinearGeometry(geometry, 0, nullptr);
    if (linear != nullptr) {
      add_parts(linear, line);
      OGR_G_DestroyGeometry(linear);
    }
    return;
  }
  if (type == wkbLineString || type == wkbLinearRing) {
    const int count = OGR_G_GetPointCount(geometry);
    for (int i = 0; i < count; ++i) {
      double x = 0, y = 0, z = 0;
      OGR_G_GetPoint(geometry, i, &x, &y, &z);
      line.points.push_back({x, y});
    }
    // Each end is an index into the shared point list: parts of 3 and 2 points give part_ends 3
    // and 5. An empty part adds no end, so no part has zero points.
    if (count > 0) line.part_ends.push_back(static_cast<uint32_t>(line.points.size()));
    return;
  }
  if (type == wkbMultiLineString || type == wkbGeometryCollection) {
    // The members are borrowed from the collection and must not be destroyed here.
    for (int i = 0; i < OGR_G_GetGeometryCount(geometry); ++i)
      add_parts(OGR_G_GetGeometryRef(geometry, i), line);
  }
}

}  // namespace

// What an opened source holds. The handles start out null, so open() can give up at any step and
// the destructor frees just what was made by then.
struct FlowlineSource::Open {
  GDALDatasetH dataset = nullptr;
  // Belongs to `dataset` and goes with it, so the destructor does not free it.
  OGRLayerH layer = nullptr;
  std::string layer_name, id_name, order_name;
  // Field indexes in `layer`, -1 for none. A source that open() accepts has an id_field, while
  // order_field may stay -1.
  int id_field = -1, order_field = -1;
  OGRFieldType id_type = OFTInteger64;
  // Orders from a table beside the flowlines (NHDPlus HR keeps them in its
  // value-added attributes), by id, where the flowlines have none.
  std::vector<std::pair<int64_t, int32_t>> orders_by_id;
  // The name of the table that orders_by_id was read from; order_name then names that table's
  // field.
  std::string order_layer;

  bool read_orders_beside();
  // These four stay null for a layer without a coordinate system, and a null transformation is how
  // to_lon_lat and read_within tell that case.
  OGRSpatialReferenceH source_crs = nullptr, wgs84 = nullptr;
  OGRCoordinateTransformationH to_wgs84 = nullptr, from_wgs84 = nullptr;

  Open() = default;
  Open(const Open &) = delete;
  Open &operator=(const Open &) = delete;
  ~Open() {
    if (to_wgs84 != nullptr) OCTDestroyCoordinateTransformation(to_wgs84);
    if (from_wgs84 != nullptr) OCTDestroyCoordinateTransformation(from_wgs84);
    if (source_crs != nullptr) OSRDestroySpatialReference(source_crs);
    if (wgs84 != nullptr) OSRDestroySpatialReference(wgs84);
    if (dataset != nullptr) GDALClose(dataset);
  }

  // Takes `line` into WGS 84. A layer without a coordinate system is taken
  // as longitude and latitude already, as GeoJSON and most CSV hold them,
  // and must lie within their ranges.
  bool to_lon_lat(Flowline &line, std::string &error) const {
    if (line.points.empty()) return true;
    if (to_wgs84 == nullptr) {
      // The test is written as a negation so that NaN fails it too. A projected easting such as
      // 500000 is refused here instead of being drawn as a longitude.
      for (const LonLat &p : line.points)
        if (!(std::fabs(p.lon) <= 180 && std::fabs(p.lat) <= 90)) {
          error = "layer " + layer_name + " has no coordinate system, and its coordinates are no "
                  "longitudes and latitudes";
          return false;
        }
      return true;
    }
    // PROJ works on separate coordinate arrays, in place. With copies, `line` keeps its old points
    // when the transformation fails.
    std::vector<double> x(line.points.size()), y(line.points.size());
    for (size_t i = 0; i < x.size(); ++i) {
      x[i] = line.points[i].lon;
      y[i] = line.points[i].lat;
    }
    if (!OCTTransform(to_wgs84, static_cast<int>(x.size()), x.data(), y.data(), nullptr)) {
      error = "layer " + layer_name + ": a flowline cannot be taken into WGS 84: " +
              last_gdal_error("PROJ gave no reason");
      return false;
    }
    for (size_t i = 0; i < x.size(); ++i) line.points[i] = {x[i], y[i]};
    return true;
  }

  // Reads every feature that `keep` takes by its id into `out`.
  template <class Keep>
  bool read(std::vector<Flowline> &out, std::string &error, Keep keep) const {
    QuietErrors quiet;
    // The layer keeps its reading position between calls, so a second read without this reset
    // would go on from where the last one ended.
    OGR_L_ResetReading(layer);
    for (;;) {
      OGRFeatureH feature = OGR_L_GetNextFeature(layer);
      if (feature == nullptr) break;
      int64_t id = 0;
      // The geometry belongs to the feature, so it has to be used before OGR_F_Destroy. Features
      // without a geometry or a readable id are passed over without an error.
      OGRGeometryH geometry = OGR_F_GetGeometryRef(feature);
      if (geometry != nullptr && read_id(feature, id_field, id_type, id) && keep(id)) {
        Flowline line;
        line.id = id;
        // A null order leaves line.order at 0, which stands for no order.
        if (order_field >= 0 && OGR_F_IsFieldSetAndNotNull(feature, order_field))
          line.order = OGR_F_GetFieldAsInteger(feature, order_field);
        if (order_field < 0 && !orders_by_id.empty()) {
          // The smallest possible order makes the search land on the first entry of this id. With
          // entries (7, 2) and (7, 3), reach 7 gets order 2; an id missing from the table keeps 0.
          const auto at = std::lower_bound(orders_by_id.begin(), orders_by_id.end(),
                                           std::make_pair(id, std::numeric_limits<int32_t>::min()));
          if (at != orders_by_id.end() && at->first == id) line.order = at->second;
        }
        add_parts(geometry, line);
        // One line that cannot be converted ends the whole read. The flowlines appended before it
        // stay in `out`.
        if (!to_lon_lat(line, error)) {
          OGR_F_Destroy(feature);
          return false;
        }
        out.push_back(std::move(line));
      }
      OGR_F_Destroy(feature);
    }
    // OGR_L_GetNextFeature returns null both at the end and on a failure, so GDAL's last error
    // tells a full read from a broken one.
    if (CPLGetLastErrorType() == CE_Failure || CPLGetLastErrorType() == CE_Fatal) {
      error = "cannot read layer " + layer_name + ": " + last_gdal_error("GDAL gave no reason");
      return false;
    }
    return true;
  }
};

// Finds a table beside the flowlines with their id field and an order
// field, and reads its orders by id. True when there is none to read.
bool FlowlineSource::Open::read_orders_beside() {
  Open &open = *this;
  for (int i = 0; i < GDALDatasetGetLayerCount(open.dataset); ++i) {
    OGRLayerH table = GDALDatasetGetLayer(open.dataset, i);
    // The flowline layer itself was already found to have no order field.
    if (table == open.layer) continue;
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(table);
    const int id = OGR_FD_GetFieldIndex(definition, open.id_name.c_str());
    int order = -1;
    for (const char *name : kOrderFields)
      if (order < 0) order = first_field(definition, {name});
    // Both fields must be in the same table. The first table that has them is the one used, even
    // if its rows turn out to hold no order.
    if (id < 0 || order < 0) continue;
    // The table may store the id as another type than the flowlines do, for instance Real against
    // Integer64; read_id brings both to the same int64_t.
    const OGRFieldType table_id_type = OGR_Fld_GetType(OGR_FD_GetFieldDefn(definition, id));
    OGR_L_ResetReading(table);
    // Clears errors left by earlier calls, which the check after the loop would take for a failed
    // read.
    CPLErrorReset();
    for (;;) {
      OGRFeatureH feature = OGR_L_GetNextFeature(table);
      if (feature == nullptr) break;
      int64_t reach = 0;
      if (read_id(feature, id, table_id_type, reach) && OGR_F_IsFieldSetAndNotNull(feature, order))
        open.orders_by_id.push_back({reach, OGR_F_GetFieldAsInteger(feature, order)});
      OGR_F_Destroy(feature);
    }
    if (CPLGetLastErrorType() == CE_Failure || CPLGetLastErrorType() == CE_Fatal) return false;
    // read() looks up ids by binary search, which needs this order: by id, then by stream order.
    std::sort(open.orders_by_id.begin(), open.orders_by_id.end());
    open.order_layer = OGR_L_GetName(table);
    open.order_name = OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, order));
    return true;
  }
  return true;
}

// The constructor and destructor are defined here, where Open is complete, because unique_ptr
// needs the whole type to delete it.
FlowlineSource::FlowlineSource() = default;
FlowlineSource::~FlowlineSource() = default;

bool FlowlineSource::open(const std::string &path, std::string &error) {
  GDALAllRegister();
  QuietErrors quiet;
  // Everything is built in a local object and moved to open_ at the end, so a failed open() leaves
  // the source as it was before.
  auto open = std::make_unique<Open>();
  open->dataset = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  if (open->dataset == nullptr) {
    error = "cannot open " + path + ": " + last_gdal_error("GDAL opens no such source");
    return false;
  }
  // Stops at the first line layer with a known id field. A line layer without one is passed by, so
  // a later layer can still be chosen.
  for (int i = 0; i < GDALDatasetGetLayerCount(open->dataset) && open->layer == nullptr; ++i) {
    OGRLayerH layer = GDALDatasetGetLayer(open->dataset, i);
    if (!is_line_layer(layer)) continue;
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    int id = -1;
    for (const char *name : kIdFields)
      if (id < 0) id = first_field(definition, {name});
    if (id < 0) continue;
    open->layer = layer;
    open->layer_name = OGR_L_GetName(layer);
    open->id_field = id;
    open->id_name = OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, id));
    open->id_type = OGR_Fld_GetType(OGR_FD_GetFieldDefn(definition, id));
    for (const char *name : kOrderFields)
      if (open->order_field < 0) open->order_field = first_field(definition, {name});
    if (open->order_field >= 0)
      open->order_name = OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, open->order_field));
    // Only the id, the order and the geometry are decoded.
    std::vector<std::string> skipped = {"OGR_STYLE"};
    for (int f = 0; f < OGR_FD_GetFieldCount(definition); ++f)
      if (f != open->id_field && f != open->order_field)
        skipped.push_back(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, f)));
    std::vector<const char *> names;
    // These pointers refer to the strings in `skipped`, which must stay unchanged until the call
    // below. The list ends with a null pointer, as GDAL expects.
    for (const std::string &name : skipped) names.push_back(name.c_str());
    names.push_back(nullptr);
    OGR_L_SetIgnoredFields(layer, names.data());
  }
  if (open->layer == nullptr) {
    error = path + " holds no layer of flowlines with a reach id (COMID, NHDPlusID, HYRIV_ID, "
            "FEATUREID or link): it holds " + describe_layers(open->dataset);
    return false;
  }
  // Tables beside the layer are searched only when it has no order field of its own. Finding no
  // table is no error; failing to read one is.
  if (open->order_field < 0 && !open->read_orders_beside()) {
    error = "cannot read the stream orders of " + path + ": " + last_gdal_error("GDAL gave no reason");
    return false;
  }
  if (OGRSpatialReferenceH crs = OGR_L_GetSpatialRef(open->layer); crs != nullptr) {
    // The clone can have its axis order changed and be destroyed by Open without touching the
    // layer's own object.
    open->source_crs = OSRClone(crs);
    open->wgs84 = OSRNewSpatialReference(nullptr);
    OSRSetWellKnownGeogCS(open->wgs84, "WGS84");
    // Longitude first, whatever order the authority gives the axes.
    OSRSetAxisMappingStrategy(open->source_crs, OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(open->wgs84, OAMS_TRADITIONAL_GIS_ORDER);
    // One direction takes the lines out to degrees, the other takes the box of read_within into
    // the layer's system.
    open->to_wgs84 = OCTNewCoordinateTransformation(open->source_crs, open->wgs84);
    open->from_wgs84 = OCTNewCoordinateTransformation(open->wgs84, open->source_crs);
    if (open->to_wgs84 == nullptr || open->from_wgs84 == nullptr) {
      error = "layer " + open->layer_name + " of " + path + ": its coordinate system cannot be "
              "taken into WGS 84: " + last_gdal_error("PROJ gave no reason");
      return false;
    }
  }
  open_ = std::move(open);
  return true;
}

bool FlowlineSource::read_ids(const std::vector<int64_t> &ids, std::vector<Flowline> &out,
                              std::string &error) {
  // A spatial filter would hide wanted reaches that lie outside it, so the whole layer is read.
  // open() must have succeeded before, as open_ is used directly.
  OGR_L_SetSpatialFilter(open_->layer, nullptr);
  return open_->read(out, error, [&ids](int64_t id) { return std::binary_search(ids.begin(), ids.end(), id); });
}

bool FlowlineSource::read_within(const LonLatBox &box, const std::vector<int64_t> &skip,
                                 std::vector<Flowline> &out, std::string &error) {
  // Without a coordinate system the layer's numbers are taken as degrees, so the box serves as the
  // filter unchanged.
  double west = box.west, south = box.south, east = box.east, north = box.north;
  if (open_->from_wgs84 != nullptr) {
    QuietErrors quiet;
    // The box's edges, not only its corners, bound it in a projected system.
    if (!OCTTransformBounds(open_->from_wgs84, box.west, box.south, box.east, box.north, &west,
                            &south, &east, &north, 21)) {
      error = "the map's frame cannot be taken into the coordinate system of layer " +
              open_->layer_name + ": " + last_gdal_error("PROJ gave no reason");
      return false;
    }
  }
  OGR_L_SetSpatialFilterRect(open_->layer, west, south, east, north);
  // Passing the ids already fetched with read_ids as `skip` keeps those reaches from being read
  // twice. The search relies on their ascending order.
  const bool read = open_->read(out, error, [&skip](int64_t id) {
    return !std::binary_search(skip.begin(), skip.end(), id);
  });
  // Cleared after a failed read as well, so that the filter does not outlast this call.
  OGR_L_SetSpatialFilter(open_->layer, nullptr);
  return read;
}

bool FlowlineSource::has_orders() const {
  // Orders from a table beside the layer count too. Before a successful open() the answer is
  // false.
  return open_ != nullptr && (open_->order_field >= 0 || !open_->orders_by_id.empty());
}

std::string FlowlineSource::described() const {
  if (open_ == nullptr) return {};
  std::string text = "layer " + open_->layer_name + " (id field " + open_->id_name;
  // At most one of the two order texts appears, since orders_by_id is filled only when order_field
  // is -1.
  if (open_->order_field >= 0) text += ", order field " + open_->order_name;
  if (!open_->orders_by_id.empty()) text += ", orders from " + open_->order_layer + "." + open_->order_name;
  return text + ")";
}
