// The flowline layer of a geometry source, and the rows ordered by its ids.
#include "native/layer_join.h"

#include <algorithm>
#include <filesystem>
#include <numeric>

namespace {

// The id fields of the flowline layers hydrologists hold: NHDPlusV2 and
// MERIT-Basins, NHDPlus HR, HydroRIVERS, TDX-Hydro, RouteLink.
const char *const kIdFields[] = {"COMID", "NHDPlusID", "HYRIV_ID", "LINKNO", "link"};

// Flattening drops the Z and M variants, so a 3D line counts as a line. A layer of unknown
// geometry type does not, and is left to the second pass of open_flowlines.
bool is_line(OGRwkbGeometryType type) {
  switch (wkbFlatten(type)) {
    case wkbLineString:
    case wkbMultiLineString:
    case wkbCompoundCurve:
    case wkbMultiCurve:
    case wkbCircularString:
      return true;
    default:
      return false;
  }
}

// Follows the same choice as open_flowlines, so that the error lists the names that were searched
// for.
std::string id_names(const LayerRequest &request) {
  if (!request.id_field.empty()) return request.id_field;
  std::string names;
  for (const char *name : kIdFields) names += (names.empty() ? "" : ", ") + std::string(name);
  return names;
}

}  // namespace

const char kRowField[] = "row";

bool result_layers_available() { return true; }

bool open_flowlines(const LayerRequest &request, FlowlineLayer &flowlines, LayerReport &report,
                    std::string &error) {
  // With an error code, exists does not throw: a path that cannot be examined is reported like one
  // that is absent.
  std::error_code failed;
  if (!std::filesystem::exists(request.geometry, failed)) {
    error = "cannot open the geometry source " + request.geometry + ": no such file or folder";
    return false;
  }
  std::string why;
  flowlines.dataset = open_vector(request.geometry, why);
  if (!flowlines.dataset) {
    error = "cannot open the geometry source " + request.geometry + ": " + why;
    return false;
  }
  std::vector<const char *> names;
  if (!request.id_field.empty()) names.push_back(request.id_field.c_str());
  else names.assign(std::begin(kIdFields), std::end(kIdFields));
  const std::vector<Layer> layers = layers_of(flowlines.dataset.get());
  // Lines first: a catchment or gage layer of the same source may share the ids.
  for (const bool lines : {true, false})
    for (const char *name : names)
      for (const Layer &layer : layers) {
        // The order of the loops sets the preference: geometry kind, then id name, then layer
        // order. A line layer with COMID wins over an earlier one with LINKNO. Tables without
        // geometry are passed over in both rounds.
        const OGRwkbGeometryType type = OGR_L_GetGeomType(layer.handle);
        if (type == wkbNone || is_line(type) != lines) continue;
        const int field = layer.field(name);
        if (field < 0) continue;
        flowlines.layer = layer;
        flowlines.id_field = field;
        report.layer = layer.name;
        report.id_field = layer.field_name(field);
        // The geometry and the id alone: every other field costs a decode per feature.
        OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer.handle);
        std::vector<const char *> ignored;
        for (int i = 0; i < OGR_FD_GetFieldCount(definition); ++i)
          if (i != field) ignored.push_back(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, i)));
        ignored.push_back("OGR_STYLE");
        // GDAL reads the list up to a null pointer.
        ignored.push_back(nullptr);
        OGR_L_SetIgnoredFields(layer.handle, const_cast<const char **>(ignored.data()));
        return true;
      }
  error = "the geometry source " + request.geometry + " has no layer with geometry and an id field (" +
          id_names(request) + "); it holds " + describe_layers(flowlines.dataset.get());
  return false;
}

// Sorts row numbers by key and leaves the rows where they are. Keys 30, 10, 30 give order_ 1, 0, 2
// and keys_ 10, 30, 30. The sort must stay stable: rows of one id keep their input order, and
// count_untaken relies on the first of a run being its earliest.
RowIndex::RowIndex(const ResultRows &rows) : order_(rows.count) {
  std::vector<int64_t> key(rows.count);
  for (size_t i = 0; i < rows.count; ++i) key[i] = rows.key(i);
  std::iota(order_.begin(), order_.end(), size_t{0});
  std::stable_sort(order_.begin(), order_.end(), [&key](size_t a, size_t b) { return key[a] < key[b]; });
  keys_.resize(rows.count);
  for (size_t k = 0; k < rows.count; ++k) keys_[k] = key[order_[k]];
  taken_.assign(rows.count, 0);
}

// An absent id gives an empty range, begin equal to end, possibly at the end of keys_. With keys_
// 10, 30, 30 the id 30 gives [1, 3).
void RowIndex::rows_of(int64_t id, size_t &begin, size_t &end) const {
  const auto first = std::lower_bound(keys_.begin(), keys_.end(), id);
  begin = static_cast<size_t>(first - keys_.begin());
  end = begin;
  while (end < keys_.size() && keys_[end] == id) ++end;
}

// Marks a run of equal ids by its first position alone, which is where count_untaken looks.
// `begin` must come from a range of rows_of that is not empty; the result is true only the first
// time.
bool RowIndex::take(size_t begin) {
  if (taken_[begin] != 0) return false;
  taken_[begin] = 1;
  return true;
}

void RowIndex::count_untaken(LayerReport &report) const {
  report.rows_without_flowline = 0;
  // One past the last row, so that the first untaken run always replaces it.
  size_t first_row = order_.size();
  for (size_t k = 0; k < keys_.size();) {
    size_t end = k;
    while (end < keys_.size() && keys_[end] == keys_[k]) ++end;
    if (taken_[k] == 0) {
      report.rows_without_flowline += static_cast<int64_t>(end - k);
      // Runs come in key order, but the id reported is that of the earliest row. With keys 30, 10,
      // 30 and none taken, run 10 sets row 1, then run 30 replaces it with row 0, and 3 rows are
      // counted.
      if (order_[k] < first_row) {
        first_row = order_[k];
        report.first_without_flowline = keys_[k];
      }
    }
    k = end;
  }
}
