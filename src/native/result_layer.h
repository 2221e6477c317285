// Results as map layers: the rows of a command joined to the flowlines of a
// geometry source and written as GeoJSON (WGS 84) or a GeoPackage (the
// source's CRS), in one pass over the source's features.
#ifndef MARVOT_NATIVE_RESULT_LAYER_H_
#define MARVOT_NATIVE_RESULT_LAYER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The kind of a result column.
enum class LayerFieldType { kInteger, kReal };

struct LayerField {
  std::string name;
  LayerFieldType type;
};

// One cell of a row: a null, or the number of its column's kind.
struct LayerValue {
  bool null = false;
  int64_t integer = 0;
  double real = 0;
};

// The rows of a result, read by their place: row i belongs to the flowline
// whose id is key(i), and values(i, cells) sets one cell per field. The
// rows stay with the command; the writer holds their keys and an order.
struct ResultRows {
  std::vector<LayerField> fields;
  size_t count = 0;
  std::function<int64_t(size_t)> key;
  std::function<void(size_t, LayerValue *)> values;
};

// Where the flowlines are: a source GDAL opens, the layer holding lines and
// an id field (COMID, NHDPlusID, HYRIV_ID, LINKNO, link, in that order of
// preference, or `id_field` when given).
struct LayerRequest {
  std::string geometry;
  std::string id_field;  // empty: found from the names above
};

// What a written layer holds, for the command to tell.
struct LayerReport {
  std::string layer;                  // the source's layer read
  std::string id_field;               // its id field, as the layer spells it
  int64_t features = 0;               // features written, one per row found
  int64_t rows_without_flowline = 0;  // rows whose key no flowline of the layer has
  int64_t first_without_flowline = 0; // the key of the first of them, in row order
  int64_t repeated_flowlines = 0;     // features of an id already written, passed over
  bool crs_unknown = false;           // GeoJSON: the layer names no CRS, written as it is
};

// The field every layer carries besides the result's: the row's place in the
// result, from 1, since features follow the source's order, not the rows'.
extern const char kRowField[];

// Whether this build writes layers: false when built without GDAL.
bool result_layers_available();

// Writes the rows as an RFC 7946 FeatureCollection through `put` (false when
// a write failed): one feature per row whose flowline the layer has, in the
// order of the layer's features (a flowline with several rows: one feature
// each, in row order), geometries reprojected to WGS 84 longitude/latitude,
// numbers in their shortest exact form, LF line ends. Returns true, or false
// with `error` set to one line: the source cannot be opened or read in full,
// has no layer with geometry and an id field, its CRS cannot be reprojected,
// or `put` failed. Nothing reaches `put` before the source is found good.
bool write_geojson_layer(const LayerRequest &request, const ResultRows &rows,
                         const std::function<bool(const char *, size_t)> &put, LayerReport &report,
                         std::string &error);

// Writes the same features as a GeoPackage created at `path` (which must not
// exist), one layer named after the source's, in the source's CRS and
// geometry type. Returns true, or false with `error` set (the file at `path`
// may then be part-written: the caller removes it).
bool write_geopackage_layer(const LayerRequest &request, const ResultRows &rows,
                            const std::string &path, LayerReport &report, std::string &error);

#endif  // MARVOT_NATIVE_RESULT_LAYER_H_
