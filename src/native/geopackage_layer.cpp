// The result as a GeoPackage through GDAL's driver: one layer in the
// source's CRS and geometry type, the result's fields and the row.
#include <cpl_conv.h>

#include "native/layer_join.h"

namespace {

// Features go in transactions of this many: one per feature would sync the
// file a million times, one for all would hold the whole journal.
constexpr int64_t kFeaturesPerTransaction = 100000;

// The file is a temporary that a failure removes whole: SQLite's journal
// and syncs protect nothing it needs, and slow every write.
class UnjournaledWrites {
 public:
  // The options hold for the calling thread alone and have to be set before the GeoPackage is
  // created, since the driver consults them as it opens the database.
  UnjournaledWrites() {
    CPLSetThreadLocalConfigOption("OGR_SQLITE_JOURNAL", "OFF");
    CPLSetThreadLocalConfigOption("OGR_SQLITE_SYNCHRONOUS", "OFF");
  }
  ~UnjournaledWrites() {
    // A null value removes the thread's setting, so the process-wide configuration applies again.
    CPLSetThreadLocalConfigOption("OGR_SQLITE_JOURNAL", nullptr);
    CPLSetThreadLocalConfigOption("OGR_SQLITE_SYNCHRONOUS", nullptr);
  }
  UnjournaledWrites(const UnjournaledWrites &) = delete;
  UnjournaledWrites &operator=(const UnjournaledWrites &) = delete;
};

std::string gdal_reason() {
  const char *reason = CPLGetLastErrorMsg();
  return reason != nullptr && reason[0] != '\0' ? reason : "GDAL gives no reason";
}

// Creates the fields in the order of rows.fields, with the row number last. The writer below
// addresses fields by these positions, so the two orders must change together.
bool create_fields(OGRLayerH layer, const ResultRows &rows, std::string &error) {
  const auto create = [&](const char *name, OGRFieldType type) {
    OGRFieldDefnH field = OGR_Fld_Create(name, type);
    const bool created = OGR_L_CreateField(layer, field, TRUE) == OGRERR_NONE;
    // The layer keeps its own copy of the definition, so this one is destroyed whether or not the
    // creation succeeded.
    OGR_Fld_Destroy(field);
    if (!created) error = std::string("cannot create the field ") + name + ": " + gdal_reason();
    return created;
  };
  for (const LayerField &f : rows.fields)
    if (!create(f.name.c_str(), f.type == LayerFieldType::kInteger ? OFTInteger64 : OFTReal)) return false;
  return create(kRowField, OFTInteger64);
}

}  // namespace

bool write_geopackage_layer(const LayerRequest &request, const ResultRows &rows,
                            const std::string &path, LayerReport &report, std::string &error) {
  QuietGdal quiet;
  report = LayerReport();
  FlowlineLayer flowlines;
  if (!open_flowlines(request, flowlines, report, error)) return false;
  GDALDriverH driver = GDALGetDriverByName("GPKG");
  if (driver == nullptr) {
    error = "this GDAL has no GeoPackage driver";
    return false;
  }
  // Declared before the dataset, so that on an early return the dataset is destroyed first and
  // closes with the options still in force.
  UnjournaledWrites unjournaled;
  CPLErrorReset();
  // Zero width, height and bands with an unknown pixel type ask for a dataset that holds no
  // raster, only vector layers.
  Dataset out(GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!out) {
    error = "cannot create the GeoPackage " + path + ": " + gdal_reason();
    return false;
  }
  OGRLayerH source = flowlines.layer.handle;
  OGRLayerH layer = GDALDatasetCreateLayer(out.get(), flowlines.layer.name.c_str(),
                                           OGR_L_GetSpatialRef(source), OGR_L_GetGeomType(source), nullptr);
  if (layer == nullptr) {
    error = "cannot create layer " + flowlines.layer.name + " in " + path + ": " + gdal_reason();
    return false;
  }
  if (!create_fields(layer, rows, error)) return false;
  RowIndex index(rows);
  OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
  std::vector<LayerValue> cells(rows.fields.size());
  // With three result fields these take indices 0 to 2, and the row number index 3.
  const int row_field = static_cast<int>(rows.fields.size());
  // FALSE refuses an emulated transaction. If none starts, the features are still written, just
  // without the commits below.
  bool in_transaction = GDALDatasetStartTransaction(out.get(), FALSE) == OGRERR_NONE;
  // Each call brings one source feature and the range [begin, end) of its rows in the index. A
  // feature is written per row, so a flowline with three rows appears three times with the same
  // geometry.
  const bool joined = join_features(flowlines, index, report, error, [&](OGRFeatureH feature, size_t begin,
                                                                         size_t end) {
    for (size_t k = begin; k < end; ++k) {
      const size_t row = index.row(k);
      rows.values(row, cells.data());
      Feature written(OGR_F_Create(definition));
      for (int f = 0; f < row_field; ++f) {
        const LayerValue &cell = cells[static_cast<size_t>(f)];
        if (cell.null) OGR_F_SetFieldNull(written.get(), f);
        else if (rows.fields[static_cast<size_t>(f)].type == LayerFieldType::kInteger)
          OGR_F_SetFieldInteger64(written.get(), f, cell.integer);
        else OGR_F_SetFieldDouble(written.get(), f, cell.real);
      }
      // Rows are numbered from 1 in the output: the first row, 0 here, is stored as 1.
      OGR_F_SetFieldInteger64(written.get(), row_field, static_cast<GIntBig>(row + 1));
      // The last row takes the geometry itself and saves a copy. For begin 4 and end 7, rows 4 and
      // 5 copy it and 6 takes it; taking it sooner would leave the later ones none, as the source
      // feature no longer has it.
      if (k + 1 == end) OGR_F_SetGeometryDirectly(written.get(), OGR_F_StealGeometry(feature));
      else OGR_F_SetGeometry(written.get(), OGR_F_GetGeometryRef(feature));
      if (OGR_L_CreateFeature(layer, written.get()) != OGRERR_NONE) {
        error = "cannot write a feature to " + path + ": " + gdal_reason();
        return false;
      }
      // The increment stands first so that features are counted even when no transaction is open.
      if (++report.features % kFeaturesPerTransaction == 0 && in_transaction) {
        if (GDALDatasetCommitTransaction(out.get()) != OGRERR_NONE) {
          error = "cannot write " + path + ": " + gdal_reason();
          return false;
        }
        in_transaction = GDALDatasetStartTransaction(out.get(), FALSE) == OGRERR_NONE;
      }
    }
    return true;
  });
  if (!joined) return false;
  // Commits the remainder: of 250000 features, the loop commits two batches of 100000 and this the
  // last 50000.
  if (in_transaction && GDALDatasetCommitTransaction(out.get()) != OGRERR_NONE) {
    error = "cannot write " + path + ": " + gdal_reason();
    return false;
  }
  // The dataset's deleter drops the result of GDALClose, so a failed close shows only in the error
  // state, which must be empty beforehand.
  CPLErrorReset();
  out.reset();  // closing writes the last pages and the extent
  if (CPLGetLastErrorType() == CE_Failure || CPLGetLastErrorType() == CE_Fatal) {
    error = "cannot write " + path + ": " + gdal_reason();
    return false;
  }
  // Has to follow the join, since it counts the rows whose ids are still unmarked.
  index.count_untaken(report);
  return true;
}
