// The reader in a build without GDAL: it reads no native source, and says so.
#include "native/native.h"

bool native_reader_available() { return false; }

bool read_native_network(const std::string &, const NativeOptions &, NativeNetwork &network,
                         std::string &error) {
  network = NativeNetwork();
  error = "built without GDAL";
  return false;
}
