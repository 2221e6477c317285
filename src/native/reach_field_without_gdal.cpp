// The field reader in a build without GDAL: there is no source to read.
#include "native/native.h"

bool read_reach_field(const std::string &, const NativeOptions &, const NativeReport &, const std::string &,
                      bool, ReachField &values, std::string &error) {
  values = ReachField();
  error = "built without GDAL";
  return false;
}
