// Which paths name a native source rather than a flow table: decided from
// the name and, for a folder, what it holds, so that it needs no GDAL and
// reads nothing from a file (a flow table may be a pipe, read only once).
#include <strings.h>

#include <filesystem>
#include <system_error>

#include "native/native.h"

namespace {

// The extensions of the files that hold a network only as a source: none
// of them is a flow table's. A .csv is a flow table unless its fields or its
// layout are named.
constexpr const char *kSourceExtensions[] = {".gpkg", ".shp", ".dbf",    ".nc",  ".gdb",
                                             ".geojson", ".json", ".fgb", ".sqlite", ".gml",
                                             ".parquet"};

bool has_source_extension(const std::filesystem::path &path) {
  const std::string extension = path.extension().string();
  for (const char *known : kSourceExtensions)
    if (strcasecmp(extension.c_str(), known) == 0) return true;
  return false;
}

// The tables GDAL reads a folder of, as one source of several layers.
bool is_folder_table(const std::filesystem::path &path) {
  const std::string extension = path.extension().string();
  return strcasecmp(extension.c_str(), ".shp") == 0 || strcasecmp(extension.c_str(), ".dbf") == 0;
}

// A folder that a source stands in: an NHDPlusV2 distribution (its
// NHDPlusAttributes folder) or one holding shapefiles or dBASE tables
// (MERIT-Basins' riv_ and cat_ files side by side).
bool folder_holds_a_source(const std::filesystem::path &folder) {
  std::error_code failed;
  if (std::filesystem::is_directory(folder / "NHDPlusAttributes", failed)) return true;
  std::filesystem::directory_iterator entries(folder, failed);
  if (failed) return false;
  for (const std::filesystem::directory_entry &entry : entries) {
    if (entry.is_regular_file(failed) && is_folder_table(entry.path())) return true;
  }
  return false;
}

}  // namespace

bool names_native_source(const std::string &path) {
  if (path.empty()) return false;
  const std::filesystem::path name(path);
  std::error_code failed;
  if (std::filesystem::is_directory(name, failed))
    return has_source_extension(name) || folder_holds_a_source(name);
  return has_source_extension(name);
}
