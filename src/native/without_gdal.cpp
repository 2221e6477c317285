// The reader in a build without GDAL: it reads no native source and writes
// no layer, and says so.
#include "native/native.h"
#include "native/result_layer.h"

const char kRowField[] = "row";

bool native_reader_available() { return false; }

bool result_layers_available() { return false; }

bool read_native_network(const std::string &, const NativeOptions &, NativeNetwork &network,
                         std::string &error) {
  network = NativeNetwork();
  error = "built without GDAL";
  return false;
}

bool write_geojson_layer(const LayerRequest &, const ResultRows &,
                         const std::function<bool(const char *, size_t)> &, LayerReport &report,
                         std::string &error) {
  report = LayerReport();
  error = "built without GDAL";
  return false;
}

bool write_geopackage_layer(const LayerRequest &, const ResultRows &, const std::string &,
                            LayerReport &report, std::string &error) {
  report = LayerReport();
  error = "built without GDAL";
  return false;
}
