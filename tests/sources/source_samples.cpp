// The samples, their imported tables, and what the tests read of a table.
#include "source_samples.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <cinttypes>
#include <cstdio>
#include <sstream>

// Turns a sample into imported tables by running the program, and reads flow-table text back into
// reaches and outlets. import_sample passes the path from source_path to the import command and
// returns the output folder. reaches_of and outlets_of both parse through links_in, and outlets_of
// then drops every reach that a counted link leaves.
const SourceSample kSourceSamples[] = {
    {"walker", "nhdplusv2_walker_gpkg/walker.gpkg", false, true},
    {"coastal", "nhdplusv2_coastal_gpkg/coastal_example.gpkg", false, true},
    {"new_hope", "nhdplusv2_newhope_gpkg/new_hope.gpkg", false, true},
    {"cida", "nhdplusv2_cida_gpkg/cida_flowlines.gpkg", false, true},
    {"natseamless", "nhdplusv2_natseamless_gpkg/sample_natseamless.gpkg", false, true},
    {"tylerforks", "nhdplusv2_tylerforks_dbf/NHDPlus", false, true},
    {"tylerforks_plusflow", "nhdplusv2_tylerforks_dbf/NHDPlus/NHDPlusAttributes/PlusFlow.dbf",
     false, true},
    {"rondout", "nhdplushr_rondout_0202_gdb/NHDPlus_HR_1.gdb", true, true},
    {"laura", "nwm_routelink_laura/RouteLink_NWMv2.1.nc", false, false},
    {"bow", "meritbasins_bow_shp/bow_river_network_from_merit_hydro.shp", false, false},
    {"iceland", "meritbasins_iceland_dbf/riv_pfaf_27_MERIT_Hydro_v07_Basins_v01.dbf", false,
     true},
    {"iceland_folder", "meritbasins_iceland_dbf", false, true},
};
const size_t kSourceSampleCount = sizeof kSourceSamples / sizeof kSourceSamples[0];

std::string samples_folder() {
  // With an error code, a failed lookup gives false instead of throwing, so the result is an empty
  // string.
  std::error_code failed;
  return std::filesystem::is_directory(MARVOT_NATIVE_SAMPLES, failed) ? MARVOT_NATIVE_SAMPLES
                                                                      : std::string();
}

// Nothing is put between the two parts, so the folder must already end in a separator.
std::string source_path(const SourceSample &sample) { return samples_folder() + sample.source; }

std::string import_sample(const ScratchDir &dir, const SourceSample &sample) {
  const std::string out = dir.path + "imported/";
  const CliRun run = run_cli(dir, {"import", source_path(sample), "--out", out});
  // A failed import is recorded but does not stop the caller, which still gets the folder.
  EXPECT_EQ(run.status, 0) << run.err;
  return out;
}

namespace {

struct RowLink {
  int64_t from, to;
  int code;
};

std::vector<RowLink> links_in(const std::string &text) {
  std::vector<RowLink> links;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    RowLink link{};
    int level = 0;
    // Only a row with all four numbers is kept; level is read just to get to the code. The row
    // 11,10,0,709 gives from 11, to 10, code 709.
    if (std::sscanf(line.c_str(), "%" SCNd64 ",%" SCNd64 ",%d,%d", &link.from, &link.to, &level, &link.code) == 4)
      links.push_back(link);
  }
  return links;
}

}  // namespace

std::vector<int64_t> reaches_of(const std::string &dflow_text) {
  std::set<int64_t> reaches;
  for (const RowLink &link : links_in(dflow_text)) {
    if (link.from != 0) reaches.insert(link.from);
    if (link.to != 0) reaches.insert(link.to);
  }
  return {reaches.begin(), reaches.end()};
}

std::vector<int64_t> outlets_of(const std::string &dflow_text) {
  std::set<int64_t> leaving;
  // A link to 0 does not count as leaving: with 11 to 10 and 10 to 0, both 709, only 11 is in the
  // set and 10 is the outlet.
  for (const RowLink &link : links_in(dflow_text))
    if ((link.code == 709 || link.code == 714) && link.from != 0 && link.to != 0)
      leaving.insert(link.from);
  std::vector<int64_t> outlets;
  for (int64_t reach : reaches_of(dflow_text))
    if (leaving.count(reach) == 0) outlets.push_back(reach);
  return outlets;
}
