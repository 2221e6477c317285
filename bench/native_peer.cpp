// marvot-bench-native-peer: GDAL's own fastest full read of the fields the
// reader takes from a flowline layer: the layer's Arrow stream with every
// other field and the geometry ignored, each column's values summed so
// that none goes unread. The yardstick of the native reader's benchmark.
#include <strings.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_recordbatch.h>

namespace {

const char kUsage[] =
    "usage: marvot-bench-native-peer GPKG [LAYER]\n"
    "Reads COMID, FromNode, ToNode, Divergence, StartFlag, FTYPE, FCODE,\n"
    "LENGTHKM and AreaSqKM of the layer (the first when not named) through\n"
    "OGR_L_GetArrowStream, without the geometry, and prints the rows and the\n"
    "seconds taken.\n";

// Matched against the layer's field names without regard to case. The list's length is also the
// field count that the result line prints.
const char *const kRead[] = {"COMID",     "FromNode", "ToNode", "Divergence", "StartFlag",
                             "FTYPE",     "FCODE",    "LENGTHKM", "AreaSqKM"};

// What the read saw, so that no column is read for nothing.
struct Sums {
  // Added up from the batch lengths, not from a column, so it holds whatever types the columns
  // have.
  int64_t rows = 0;
  double numbers = 0;
  int64_t text_bytes = 0;
};

// Adds one column of one batch to the sums, by the layout its Arrow format string names: "i" is
// int32, "l" int64, "g" double and "u" text with 32-bit offsets. A column of another format adds
// nothing.
void sum_column(const ArrowSchema &schema, const ArrowArray &column, Sums &sums) {
  // An Arrow column may be a slice whose first value lies `offset` elements into its buffers, so
  // each pointer below is moved on by that much.
  const int64_t n = column.length, at = column.offset;
  const std::string format = schema.format;
  if (format == "i") {
    const int32_t *v = static_cast<const int32_t *>(column.buffers[1]) + at;
    for (int64_t i = 0; i < n; ++i) sums.numbers += v[i];
  } else if (format == "l") {
    const int64_t *v = static_cast<const int64_t *>(column.buffers[1]) + at;
    for (int64_t i = 0; i < n; ++i) sums.numbers += static_cast<double>(v[i]);
  } else if (format == "g") {
    const double *v = static_cast<const double *>(column.buffers[1]) + at;
    for (int64_t i = 0; i < n; ++i) sums.numbers += v[i];
  } else if (format == "u") {
    // A text column of n rows has n + 1 offsets, so the last less the first is its length in bytes
    // without a walk over the rows. "StreamRiver" and "Coastline" give offsets 0, 11, 20, hence 20
    // bytes.
    const int32_t *offsets = static_cast<const int32_t *>(column.buffers[1]) + at;
    sums.text_bytes += offsets[n] - offsets[0];
  }
}

}  // namespace

int main(int argc, char **argv) {
  // The count is tested first, so argv[1] is not read when there is none. Help asked for alone
  // goes to stdout with status 0; a wrong count goes to stderr with 64.
  if (argc < 2 || argc > 3 || std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, argc == 2 ? stdout : stderr);
    return argc == 2 ? 0 : 64;
  }
  // The clock starts before the drivers are registered and the file is opened, so the time printed
  // covers set-up as well as the read.
  const auto t0 = std::chrono::steady_clock::now();
  GDALAllRegister();
  GDALDatasetH dataset =
      GDALOpenEx(argv[1], GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  if (dataset == nullptr) {
    std::fprintf(stderr, "marvot-bench-native-peer: cannot open %s\n", argv[1]);
    return 2;
  }
  OGRLayerH layer = argc == 3 ? GDALDatasetGetLayerByName(dataset, argv[2])
                              : GDALDatasetGetLayer(dataset, 0);
  if (layer == nullptr) {
    std::fprintf(stderr, "marvot-bench-native-peer: no such layer\n");
    return 2;
  }
  OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
  // OGR's special names for the geometry and the style, which are not among the fields that the
  // loop below walks.
  std::vector<const char *> ignored = {"OGR_GEOMETRY", "OGR_STYLE"};
  for (int i = 0; i < OGR_FD_GetFieldCount(definition); ++i) {
    const char *name = OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, i));
    bool read = false;
    for (const char *wanted : kRead) read = read || strcasecmp(name, wanted) == 0;
    if (!read) ignored.push_back(name);
  }
  // OGR takes the list as a C array that ends at a null pointer. It has to be set before the
  // stream is asked for, so that the stream leaves these columns out.
  ignored.push_back(nullptr);
  OGR_L_SetIgnoredFields(layer, ignored.data());
  // Without this the feature id would come as one more integer column and be added to the sum.
  char options[] = "INCLUDE_FID=NO";
  char *option_list[] = {options, nullptr};
  ArrowArrayStream stream{};
  if (!OGR_L_GetArrowStream(layer, &stream, option_list)) {
    std::fprintf(stderr, "marvot-bench-native-peer: no Arrow stream: %s\n", CPLGetLastErrorMsg());
    return 2;
  }
  // The schema is a struct whose children are the columns. A batch's children stand in the same
  // order, so one index pairs a column with its format.
  ArrowSchema schema{};
  if (stream.get_schema(&stream, &schema) != 0) return 2;
  Sums sums;
  for (;;) {
    ArrowArray batch{};
    if (stream.get_next(&stream, &batch) != 0) {
      std::fprintf(stderr, "marvot-bench-native-peer: %s\n", stream.get_last_error(&stream));
      return 2;
    }
    // A batch with no release callback marks the end of the stream; it is not an error and holds
    // nothing to free.
    if (batch.release == nullptr) break;
    sums.rows += batch.length;
    for (int64_t c = 0; c < batch.n_children; ++c)
      sum_column(*schema.children[c], *batch.children[c], sums);
    // The batch belongs to the caller once it is handed over, so it is given back before the next
    // one is fetched.
    batch.release(&batch);
  }
  schema.release(&schema);
  // The stream draws on the dataset, so it is released before the dataset is closed.
  stream.release(&stream);
  GDALClose(dataset);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("rows %lld, %zu fields, sum %.6g, text bytes %lld, %.3f s\n",
              static_cast<long long>(sums.rows), std::size(kRead), sums.numbers,
              static_cast<long long>(sums.text_bytes), seconds);
  return 0;
}
