// marvot-gen-native: writes a generated table as an NHDPlusV2-like flowline
// GeoPackage, one straight two-point line a reach, for the native reader's
// benchmark. The same options give the same features.
//
// Each reach leaves its own node (FromNode) and ends at the node its main
// downstream reach leaves (ToNode), or at a node of its own at an outlet.
// A reach entered on a minor path leaves the node of the main path's reach
// beside it, with Divergence 2, as NHDPlusV2 draws a divergence; the
// reader's node matching then links it from every reach ending there.
// (The table's branch level ranks the links that enter a reach; the one of
// the lowest level that leaves a reach is its main path.)
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include "bench_tables.h"
#include "generated_network.h"

namespace {

const char kUsage[] =
    "usage: marvot-gen-native [--links N] [--data-dir DIR] [--out PATH]\n"
    "Writes the generated table of N links (3M) as an NHDPlusV2-like flowline\n"
    "GeoPackage (default DIR/<table>/flowlines.gpkg, DIR bench-data) and prints\n"
    "its path; an existing one is kept.\n";

constexpr int64_t kFeaturesPerTransaction = 100000;

// A reach of the GeoPackage.
struct Flowline {
  int32_t comid;
  int64_t from_node = 0, to_node = 0;
  int32_t main_down = 0;   // the reach its level-0 link enters; 0 for none
  int32_t divergence = 0;  // 2 entered on a minor path, 1 the main path beside one
  bool entered = false;
  bool coastline = false;
};

// A value in [0, 1) from an id, the same for every run.
double unit(uint64_t id, uint64_t salt) {
  uint64_t x = id * 0x9E3779B97F4A7C15ull + salt;
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  return static_cast<double>(x >> 11) / 9007199254740992.0;
}

std::vector<Flowline> flowlines_of(const std::vector<NetworkLink> &links) {
  std::unordered_map<int32_t, size_t> at;
  std::vector<Flowline> lines;
  const auto reach = [&](int32_t id) -> Flowline & {
    const auto [it, added] = at.emplace(id, lines.size());
    if (added) lines.push_back(Flowline{id});
    return lines[it->second];
  };
  for (const NetworkLink &l : links) {
    if (l.from_id != 0) reach(l.from_id);
    if (l.to_id != 0) reach(l.to_id);
  }
  // A reach's main downstream link is the one of the lowest level that
  // leaves it; any other leaving it is a minor path.
  std::unordered_map<int32_t, int32_t> main_level;
  for (const NetworkLink &l : links) {
    if (l.from_id == 0 || l.to_id == 0) continue;
    if (l.flow_code != 709 && l.flow_code != 714) continue;
    reach(l.to_id).entered = true;
    Flowline &from = reach(l.from_id);
    if (l.flow_code == 714) from.coastline = true;
    const auto [level, first] = main_level.emplace(l.from_id, l.branch_level);
    if (first || l.branch_level < level->second) {
      level->second = l.branch_level;
      from.main_down = l.to_id;
    }
  }
  std::vector<std::pair<int32_t, int32_t>> minor;  // from, to
  for (const NetworkLink &l : links) {
    if (l.from_id == 0 || l.to_id == 0) continue;
    if (l.flow_code != 709 && l.flow_code != 714) continue;
    if (reach(l.from_id).main_down != l.to_id) minor.emplace_back(l.from_id, l.to_id);
  }
  for (size_t i = 0; i < lines.size(); ++i) lines[i].from_node = static_cast<int64_t>(i) + 1;
  for (const auto &[from, to] : minor) {
    const Flowline &a = reach(from);
    if (a.main_down == 0) continue;
    Flowline &b = reach(to);
    b.from_node = reach(a.main_down).from_node;
    b.divergence = 2;
    Flowline &beside = reach(a.main_down);
    if (beside.divergence == 0) beside.divergence = 1;
  }
  int64_t next_node = static_cast<int64_t>(lines.size()) + 1;
  for (Flowline &line : lines)
    line.to_node = line.main_down != 0 ? reach(line.main_down).from_node : next_node++;
  return lines;
}

// A field of the layer: its name and its type.
struct LayerField {
  const char *name;
  OGRFieldType type;
};

// The fields of an NHDPlusV2 flowline layer that the reader reads and a
// share of those it passes over, in NHDPlusV2's order.
const LayerField kFields[] = {
    {"COMID", OFTInteger},       {"FDATE", OFTString},      {"GNIS_NAME", OFTString},
    {"LENGTHKM", OFTReal},       {"REACHCODE", OFTString},  {"FTYPE", OFTString},
    {"FCODE", OFTInteger},       {"StreamOrde", OFTInteger}, {"FromNode", OFTReal},
    {"ToNode", OFTReal},         {"Hydroseq", OFTReal},     {"Pathlength", OFTReal},
    {"Divergence", OFTInteger},  {"StartFlag", OFTInteger}, {"DnHydroseq", OFTReal},
    {"AreaSqKM", OFTReal},       {"TotDASqKM", OFTReal},
};

bool write_geopackage(const std::string &path, const std::vector<Flowline> &lines) {
  GDALDriverH driver = GDALGetDriverByName("GPKG");
  if (driver == nullptr) return false;
  GDALDatasetH dataset = GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  if (dataset == nullptr) return false;
  OGRSpatialReferenceH nad83 = OSRNewSpatialReference(nullptr);
  OSRImportFromEPSG(nad83, 4269);
  OGRLayerH layer =
      GDALDatasetCreateLayer(dataset, "NHDFlowline_Network", nad83, wkbLineString, nullptr);
  OSRDestroySpatialReference(nad83);
  if (layer == nullptr) return false;
  for (const LayerField &wanted : kFields) {
    OGRFieldDefnH field = OGR_Fld_Create(wanted.name, wanted.type);
    const bool made = OGR_L_CreateField(layer, field, TRUE) == OGRERR_NONE;
    OGR_Fld_Destroy(field);
    if (!made) return false;
  }
  OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
  const auto index = [&](const char *name) { return OGR_FD_GetFieldIndex(definition, name); };
  const int f_comid = index("COMID"), f_fdate = index("FDATE"), f_name = index("GNIS_NAME"),
            f_length = index("LENGTHKM"), f_code = index("REACHCODE"), f_ftype = index("FTYPE"),
            f_fcode = index("FCODE"), f_order = index("StreamOrde"),
            f_from = index("FromNode"), f_to = index("ToNode"), f_seq = index("Hydroseq"),
            f_path = index("Pathlength"), f_div = index("Divergence"),
            f_start = index("StartFlag"), f_dnseq = index("DnHydroseq"),
            f_area = index("AreaSqKM"), f_total = index("TotDASqKM");
  std::unordered_map<int32_t, size_t> at;
  for (size_t i = 0; i < lines.size(); ++i) at.emplace(lines[i].comid, i);
  bool ok = true;
  for (size_t i = 0; i < lines.size() && ok; ++i) {
    if (i % kFeaturesPerTransaction == 0) ok = GDALDatasetStartTransaction(dataset, FALSE) == OGRERR_NONE;
    const Flowline &line = lines[i];
    const uint64_t id = static_cast<uint32_t>(line.comid);
    OGRFeatureH feature = OGR_F_Create(definition);
    OGR_F_SetFieldInteger(feature, f_comid, line.comid);
    OGR_F_SetFieldString(feature, f_fdate, "2005/06/03 00:00:00");
    if (unit(id, 1) < 0.3) OGR_F_SetFieldString(feature, f_name, "Generated Creek");
    OGR_F_SetFieldDouble(feature, f_length, std::round(unit(id, 2) * 9000.0 + 100.0) / 1000.0);
    char reachcode[16];
    std::snprintf(reachcode, sizeof reachcode, "%014llu",
                  static_cast<unsigned long long>(id % 100000000000000ull));
    OGR_F_SetFieldString(feature, f_code, reachcode);
    OGR_F_SetFieldString(feature, f_ftype, line.coastline ? "Coastline" : "StreamRiver");
    OGR_F_SetFieldInteger(feature, f_fcode, line.coastline ? 56600 : 46006);
    OGR_F_SetFieldInteger(feature, f_order, 1 + static_cast<int>(unit(id, 3) * 6));
    OGR_F_SetFieldDouble(feature, f_from, static_cast<double>(line.from_node));
    OGR_F_SetFieldDouble(feature, f_to, static_cast<double>(line.to_node));
    OGR_F_SetFieldDouble(feature, f_seq, static_cast<double>(i + 1));
    OGR_F_SetFieldDouble(feature, f_path, std::round(unit(id, 4) * 1e6) / 1000.0);
    OGR_F_SetFieldInteger(feature, f_div, line.divergence);
    OGR_F_SetFieldInteger(feature, f_start, line.entered ? 0 : 1);
    OGR_F_SetFieldDouble(feature, f_dnseq,
                         line.main_down != 0 ? static_cast<double>(at[line.main_down] + 1) : 0.0);
    OGR_F_SetFieldDouble(feature, f_area, std::round(unit(id, 5) * 20000.0) / 1000.0);
    OGR_F_SetFieldDouble(feature, f_total, std::round(unit(id, 6) * 2e6) / 1000.0);
    // A short straight line in the conterminous United States.
    const double x = -124.0 + unit(id, 7) * 57.0, y = 25.0 + unit(id, 8) * 24.0;
    OGRGeometryH geometry = OGR_G_CreateGeometry(wkbLineString);
    OGR_G_AddPoint_2D(geometry, x, y);
    OGR_G_AddPoint_2D(geometry, x + 0.01 * (unit(id, 9) - 0.5), y + 0.01 * (unit(id, 10) - 0.5));
    OGR_F_SetGeometryDirectly(feature, geometry);
    ok = OGR_L_CreateFeature(layer, feature) == OGRERR_NONE;
    OGR_F_Destroy(feature);
    if (ok && ((i + 1) % kFeaturesPerTransaction == 0 || i + 1 == lines.size()))
      ok = GDALDatasetCommitTransaction(dataset) == OGRERR_NONE;
  }
  GDALClose(dataset);
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  ProcessBenchArgs args;
  args.options.links = 3000000;
  if (!parse_process_bench_args(argc, argv, "--out", kUsage, args)) return 64;
  std::string path = args.own_value != nullptr
                         ? args.own_value
                         : args.data_dir + "/" + table_name(args.options) + "flowlines.gpkg";
  std::error_code failed;
  if (std::filesystem::exists(path, failed)) {
    std::printf("%s\n", path.c_str());
    return 0;
  }
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), failed);
  GeneratedNetwork network;
  std::string error;
  if (!generate_network(args.options, network, error)) {
    std::fprintf(stderr, "marvot-gen-native: %s\n", error.c_str());
    return 1;
  }
  const std::vector<Flowline> lines = flowlines_of(network.links);
  GDALAllRegister();
  // Written beside and renamed, so that a cut-off run leaves no half file.
  const std::string partial = path + ".partial.gpkg";
  std::filesystem::remove(partial, failed);
  if (!write_geopackage(partial, lines)) {
    std::fprintf(stderr, "marvot-gen-native: cannot write %s: %s\n", partial.c_str(),
                 CPLGetLastErrorMsg());
    return 1;
  }
  std::filesystem::rename(partial, path, failed);
  if (failed) {
    std::fprintf(stderr, "marvot-gen-native: cannot rename %s: %s\n", partial.c_str(),
                 failed.message().c_str());
    return 1;
  }
  std::fprintf(stderr, "%zu flowlines\n", lines.size());
  std::printf("%s\n", path.c_str());
  return 0;
}
