// Fuzz target: the native reader on small GeoJSON and CSV sources. Byte 0
// chooses the format and the fields named (bit 0: GeoJSON or CSV; bits 1
// to 3: which options); the rest is the file, handed to GDAL in memory
// (/vsimem/), so that no run touches the disk. GDAL keeps only its GeoJSON
// and CSV drivers, so the bytes reach no other driver nor the network.
//
// Every read must either fail with one line and an empty network, or give
// a network whose report agrees with its records; and a second read of the
// same bytes must give the same network, whatever the threads did.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <gdal.h>

#include "native/native.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// The options a fuzz input names, by bits 1 to 3 of its first byte.
NativeOptions options_of(uint8_t choice) {
  NativeOptions o;
  switch ((choice >> 1) & 7) {
    case 0:
      break;  // detected from the fields
    case 1:
      o.format = NativeFormat::kFields;
      o.fields.id = "id";
      o.fields.to = "to";
      break;
    case 2:
      o.format = NativeFormat::kFields;
      o.fields.id = "id";
      o.fields.to = "to";
      o.fields.divergence = "div";
      o.fields.length = "len";
      o.fields.area = "area";
      break;
    case 3:
      o.format = NativeFormat::kFields;
      o.fields.from = "from";
      o.fields.to = "to";
      o.fields.divergence = "div";
      break;
    case 4:
      o.format = NativeFormat::kNhdPlusV2;
      break;
    case 5:
      o.format = NativeFormat::kHydroRivers;
      break;
    case 6:
      o.format = NativeFormat::kMerit;
      break;
    default:
      o.format = NativeFormat::kFields;
      o.fields.id = "id";
      o.fields.to = "to";
      o.fields.length = "len";
      o.fields.length_in_metres = true;
      break;
  }
  return o;
}

void check_failed(const NativeNetwork &network, const std::string &error) {
  require(!error.empty());
  require(error.find('\n') == std::string::npos);
  require(network.records.count == 0);
  require(network.lengths.empty() && network.areas.empty());
}

void check_read(const NativeNetwork &network) {
  const FlowRecords &r = network.records;
  const NativeReport &report = network.report;
  require(r.count > 0);
  require(report.links == r.count);
  require(!report.format.empty() && !report.used.empty() && !report.rules.empty());
  int64_t starts = 0, minor = 0;
  for (int64_t i = 0; i < r.count; ++i) {
    const size_t at = static_cast<size_t>(i);
    require(r.branch_level[at] == 0 || r.branch_level[at] == 1);
    if (r.from_id[at] == 0) ++starts;
    if (r.branch_level[at] != 0) ++minor;
  }
  require(report.starts == starts);
  require(report.minor_links == minor);
  require(report.outlets >= 0 && report.divergences >= 0 && report.reaches >= 0);
  require(network.has_lengths || network.lengths.empty());
  require(network.has_areas || network.areas.empty());
  require(network.has_lengths || report.without_length == 0);
  for (const std::string &warning : report.warnings) require(warning.find('\n') == std::string::npos);
}

bool same(const NativeNetwork &a, const NativeNetwork &b) {
  const FlowRecords &x = a.records, &y = b.records;
  if (x.count != y.count || a.lengths.size() != b.lengths.size() ||
      a.areas.size() != b.areas.size() || a.report.warnings != b.report.warnings ||
      a.report.outlets != b.report.outlets || a.report.divergences != b.report.divergences ||
      a.report.reaches != b.report.reaches || a.report.without_length != b.report.without_length)
    return false;
  for (size_t i = 0; i < static_cast<size_t>(x.count); ++i)
    if (x.from_id[i] != y.from_id[i] || x.to_id[i] != y.to_id[i] ||
        x.branch_level[i] != y.branch_level[i] || x.flow_code[i] != y.flow_code[i])
      return false;
  for (size_t i = 0; i < a.lengths.size(); ++i)
    if (a.lengths[i].id != b.lengths[i].id || a.lengths[i].value != b.lengths[i].value) return false;
  for (size_t i = 0; i < a.areas.size(); ++i)
    if (a.areas[i].id != b.areas[i].id || a.areas[i].value != b.areas[i].value) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The reader registers GDAL's drivers once, on its first read; every
  // driver but the two fed here is then dropped for the fuzzer's life.
  NativeNetwork none;
  std::string error;
  read_native_network("/vsimem/nothing", NativeOptions{}, none, error);
  for (int i = GDALGetDriverCount() - 1; i >= 0; --i) {
    GDALDriverH driver = GDALGetDriver(i);
    const char *name = GDALGetDriverShortName(driver);
    if (std::strcmp(name, "GeoJSON") != 0 && std::strcmp(name, "CSV") != 0) {
      GDALDeregisterDriver(driver);
      GDALDestroyDriver(driver);
    }
  }
  // No look for sibling files (.csvt, .prj) in a folder listing.
  CPLSetConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const bool geojson = (data[0] & 1) != 0;
  const std::string path = geojson ? "/vsimem/fuzz/source.geojson" : "/vsimem/fuzz/source.csv";
  // GDAL reads the bytes where they are; the file is unlinked before they go.
  VSILFILE *file = VSIFileFromMemBuffer(path.c_str(), const_cast<GByte *>(data + 1),
                                        static_cast<vsi_l_offset>(size - 1), FALSE);
  require(file != nullptr);
  VSIFCloseL(file);
  const NativeOptions options = options_of(data[0]);
  NativeNetwork first, second;
  std::string error, second_error;
  const bool read = read_native_network(path, options, first, error);
  const bool read_again = read_native_network(path, options, second, second_error);
  VSIUnlink(path.c_str());
  require(read == read_again);
  if (!read) {
    check_failed(first, error);
    require(error == second_error);
    return 0;
  }
  check_read(first);
  require(same(first, second));
  return 0;
}
