// The result as an RFC 7946 FeatureCollection: written by hand, a feature a
// line, so that its bytes are the library's own and the coordinates keep
// every digit of the reprojected doubles.
#include <charconv>
#include <cmath>
#include <memory>
#include <cpl_string.h>
#include <ogr_srs_api.h>

#include "native/layer_join.h"

namespace {

struct SpatialReferenceReleaser {
  void operator()(OGRSpatialReferenceH srs) const { OSRRelease(srs); }
};
using SpatialReference =
    std::unique_ptr<std::remove_pointer_t<OGRSpatialReferenceH>, SpatialReferenceReleaser>;

struct TransformationDestroyer {
  void operator()(OGRCoordinateTransformationH ct) const { OCTDestroyCoordinateTransformation(ct); }
};
using Transformation =
    std::unique_ptr<std::remove_pointer_t<OGRCoordinateTransformationH>, TransformationDestroyer>;

struct GeometryDestroyer {
  void operator()(OGRGeometryH g) const { OGR_G_DestroyGeometry(g); }
};
using Geometry = std::unique_ptr<std::remove_pointer_t<OGRGeometryH>, GeometryDestroyer>;

// The text of the collection, handed to the sink a block at a time.
struct GeoJsonText {
  const std::function<bool(const char *, size_t)> &put;
  std::string buffer;
  std::vector<double> x, y, z;  // one part's points, kept between parts
  bool failed = false;

  bool flush() {
    if (!failed && !buffer.empty()) failed = !put(buffer.data(), buffer.size());
    buffer.clear();
    return !failed;
  }
  void number(int64_t value) {
    char text[24];
    buffer.append(text, std::to_chars(text, text + sizeof text, value).ptr);
  }
  // JSON has no infinity: a total past the largest double is null.
  void number(double value) {
    if (!std::isfinite(value)) {
      buffer += "null";
      return;
    }
    char text[32];
    buffer.append(text, std::to_chars(text, text + sizeof text, value).ptr);
  }
};

// The points of a point, line or ring: [x,y] or [[x,y],...], z where it has one.
void put_points(GeoJsonText &out, OGRGeometryH g, bool alone) {
  const int n = OGR_G_GetPointCount(g);
  const bool has_z = OGR_G_Is3D(g) != 0;
  const size_t count = static_cast<size_t>(n > 0 ? n : 0);
  out.x.resize(count);
  out.y.resize(count);
  out.z.resize(count);
  if (count > 0)
    OGR_G_GetPoints(g, out.x.data(), sizeof(double), out.y.data(), sizeof(double),
                    has_z ? out.z.data() : nullptr, sizeof(double));
  if (!alone) out.buffer += '[';
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out.buffer += ',';
    out.buffer += '[';
    out.number(out.x[i]);
    out.buffer += ',';
    out.number(out.y[i]);
    if (has_z) {
      out.buffer += ',';
      out.number(out.z[i]);
    }
    out.buffer += ']';
  }
  if (!alone) out.buffer += ']';
}

// The coordinates member of a linear geometry other than a collection.
void put_coordinates(GeoJsonText &out, OGRGeometryH g) {
  switch (wkbFlatten(OGR_G_GetGeometryType(g))) {
    case wkbPoint:
      if (OGR_G_IsEmpty(g)) out.buffer += "[]";
      else put_points(out, g, true);
      return;
    case wkbLineString:
    case wkbLinearRing:
      put_points(out, g, false);
      return;
    default: {  // a polygon's rings, a multi-geometry's parts
      out.buffer += '[';
      for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i) {
        if (i > 0) out.buffer += ',';
        put_coordinates(out, OGR_G_GetGeometryRef(g, i));
      }
      out.buffer += ']';
    }
  }
}

const char *geojson_type(OGRwkbGeometryType type) {
  switch (wkbFlatten(type)) {
    case wkbPoint: return "Point";
    case wkbLineString: return "LineString";
    case wkbPolygon: return "Polygon";
    case wkbMultiPoint: return "MultiPoint";
    case wkbMultiLineString: return "MultiLineString";
    case wkbMultiPolygon: return "MultiPolygon";
    case wkbGeometryCollection: return "GeometryCollection";
    default: return nullptr;
  }
}

void put_geometry(GeoJsonText &out, OGRGeometryH g) {
  // Arcs and curves have no GeoJSON form: they go as the lines that approximate them.
  Geometry linear;
  if (g != nullptr && OGR_GT_IsNonLinear(OGR_G_GetGeometryType(g))) {  // a null geometry writes as null
    linear.reset(OGR_G_GetLinearGeometry(g, 0, nullptr));
    g = linear.get();
  }
  const char *type = g != nullptr ? geojson_type(OGR_G_GetGeometryType(g)) : nullptr;
  if (type == nullptr) {
    out.buffer += "null";
    return;
  }
  out.buffer += "{\"type\":\"";
  out.buffer += type;
  if (wkbFlatten(OGR_G_GetGeometryType(g)) == wkbGeometryCollection) {
    out.buffer += "\",\"geometries\":[";
    for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i) {
      if (i > 0) out.buffer += ',';
      put_geometry(out, OGR_G_GetGeometryRef(g, i));
    }
    out.buffer += "]}";
    return;
  }
  out.buffer += "\",\"coordinates\":";
  put_coordinates(out, g);
  out.buffer += '}';
}

// Each field's member name, `"NAME":`, made once for every feature. A
// name may come from a table's header: a quote, a backslash or a control
// byte in it is escaped, and one that is not UTF-8 is read as Latin-1, as
// the GeoPackage writer reads it, so that the text stays JSON.
std::vector<std::string> member_names(const ResultRows &rows) {
  std::vector<std::string> keys;
  for (const LayerField &field : rows.fields) {
    std::string name = field.name;
    if (!CPLIsUTF8(name.c_str(), -1)) {
      char *recoded = CPLRecode(name.c_str(), CPL_ENC_ISO8859_1, CPL_ENC_UTF8);
      name = recoded;
      CPLFree(recoded);
    }
    std::string key = "\"";
    for (const char c : name) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte == '"' || byte == '\\') key += '\\';
      if (byte >= 0x20) {
        key += c;
        continue;
      }
      constexpr char kHex[] = "0123456789abcdef";
      key += "\\u00";
      key += kHex[byte >> 4];
      key += kHex[byte & 15];
    }
    keys.push_back(key + "\":");
  }
  return keys;
}

void put_properties(GeoJsonText &out, const ResultRows &rows, const std::vector<std::string> &keys, size_t row,
                    std::vector<LayerValue> &cells) {
  rows.values(row, cells.data());
  out.buffer += "{\"type\":\"Feature\",\"properties\":{";
  for (size_t f = 0; f < rows.fields.size(); ++f) {
    out.buffer += keys[f];
    const LayerValue &cell = cells[f];
    if (cell.null) out.buffer += "null";
    else if (rows.fields[f].type == LayerFieldType::kInteger) out.number(cell.integer);
    else out.number(cell.real);
    out.buffer += ',';
  }
  out.buffer += '"';
  out.buffer += kRowField;
  out.buffer += "\":";
  out.number(static_cast<int64_t>(row + 1));
  out.buffer += "},\"geometry\":";
}

// The transformation to WGS 84 longitude/latitude, both ends in x = east
// order as GIS files hold them; none when the layer names no CRS.
bool to_wgs84(const FlowlineLayer &flowlines, Transformation &transformation, LayerReport &report,
              std::string &error) {
  OGRSpatialReferenceH layer_srs = OGR_L_GetSpatialRef(flowlines.layer.handle);
  if (layer_srs == nullptr) {
    report.crs_unknown = true;
    return true;
  }
  SpatialReference source(OSRClone(layer_srs));
  SpatialReference wgs84(OSRNewSpatialReference(nullptr));
  if (!source || !wgs84 || OSRImportFromEPSG(wgs84.get(), 4326) != OGRERR_NONE) {
    error = "cannot set up WGS 84 (PROJ's database may be missing)";
    return false;
  }
  OSRSetAxisMappingStrategy(source.get(), OAMS_TRADITIONAL_GIS_ORDER);
  OSRSetAxisMappingStrategy(wgs84.get(), OAMS_TRADITIONAL_GIS_ORDER);
  transformation.reset(OCTNewCoordinateTransformation(source.get(), wgs84.get()));
  if (!transformation) {
    error = "the CRS of layer " + flowlines.layer.name + " cannot be reprojected to WGS 84: " +
            CPLGetLastErrorMsg();
    return false;
  }
  return true;
}

}  // namespace

bool write_geojson_layer(const LayerRequest &request, const ResultRows &rows,
                         const std::function<bool(const char *, size_t)> &put, LayerReport &report,
                         std::string &error) {
  QuietGdal quiet;
  report = LayerReport();
  FlowlineLayer flowlines;
  if (!open_flowlines(request, flowlines, report, error)) return false;
  Transformation transformation;
  if (!to_wgs84(flowlines, transformation, report, error)) return false;
  RowIndex index(rows);
  GeoJsonText out{put, {}, {}, {}, {}};
  out.buffer = "{\"type\":\"FeatureCollection\",\"features\":[";
  std::vector<LayerValue> cells(rows.fields.size());
  const std::vector<std::string> keys = member_names(rows);
  const bool joined = join_features(flowlines, index, report, error, [&](OGRFeatureH feature, size_t begin,
                                                                         size_t end) {
    OGRGeometryH geometry = OGR_F_GetGeometryRef(feature);
    if (geometry != nullptr && transformation &&
        OGR_G_Transform(geometry, transformation.get()) != OGRERR_NONE) {
      error = "a flowline of layer " + flowlines.layer.name + " cannot be reprojected to WGS 84: " +
              CPLGetLastErrorMsg();
      return false;
    }
    for (size_t k = begin; k < end; ++k) {
      out.buffer += report.features == 0 ? "\n" : ",\n";
      put_properties(out, rows, keys, index.row(k), cells);
      put_geometry(out, geometry);
      out.buffer += '}';
      ++report.features;
    }
    if (out.buffer.size() >= (1u << 16) && !out.flush()) {
      error = "cannot write the layer";
      return false;
    }
    return true;
  });
  if (!joined) return false;
  out.buffer += "\n]}\n";
  if (!out.flush()) {
    error = "cannot write the layer";
    return false;
  }
  index.count_untaken(report);
  return true;
}
