// The samples' attributes through GDAL, and imported flow tables read back.
#include "native_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_api.h>

// Gives the native tests their input and their means of checking results. A sample layer is read
// through GDAL into one map per feature, from which id_of takes integer ids by lower-case field
// name, while links_of parses flow table text into structs that can be sorted. Failures are
// recorded with EXPECT, which does not stop the caller: it still gets an empty list, a 0 or a
// partly filled link.
std::string samples_folder() {
  // With an error_code, a failed lookup counts as no folder instead of throwing.
  std::error_code failed;
  return std::filesystem::is_directory(MARVOT_NATIVE_SAMPLES, failed) ? MARVOT_NATIVE_SAMPLES
                                                                      : std::string();
}

std::vector<Attributes> attributes_of(const std::string &path, const std::string &layer_name) {
  GDALAllRegister();
  std::vector<Attributes> rows;
  GDALDatasetH dataset = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr,
                                    nullptr, nullptr);
  EXPECT_NE(dataset, nullptr) << path;
  if (dataset == nullptr) return rows;
  OGRLayerH layer = layer_name.empty() ? GDALDatasetGetLayer(dataset, 0)
                                       : GDALDatasetGetLayerByName(dataset, layer_name.c_str());
  EXPECT_NE(layer, nullptr) << path << " " << layer_name;
  if (layer != nullptr) {
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    const int fields = OGR_FD_GetFieldCount(definition);
    OGRFeatureH feature;
    while ((feature = OGR_L_GetNextFeature(layer)) != nullptr) {
      Attributes row;
      for (int i = 0; i < fields; ++i) {
        std::string name = OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, i));
        for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Null and empty text both become "", which id_of turns into 0.
        row[name] = OGR_F_IsFieldSetAndNotNull(feature, i) ? OGR_F_GetFieldAsString(feature, i)
                                                           : "";
      }
      rows.push_back(std::move(row));
      // Each feature from OGR_L_GetNextFeature belongs to the caller and must go before the
      // dataset closes.
      OGR_F_Destroy(feature);
    }
  }
  GDALClose(dataset);
  return rows;
}

int64_t id_of(const Attributes &row, const std::string &field) {
  const auto found = row.find(field);
  EXPECT_NE(found, row.end()) << "no field " << field;
  if (found == row.end() || found->second.empty()) return 0;
  // Read as a double so that Real text such as "21.0" gives 21; "21.5" fails the check below and
  // returns 21.
  const double value = std::stod(found->second);
  EXPECT_EQ(value, std::trunc(value)) << field << " " << found->second;
  return static_cast<int64_t>(value);
}

std::vector<ImportedLink> links_of(const std::string &dflow_text) {
  std::vector<ImportedLink> links;
  std::istringstream lines(dflow_text);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ImportedLink link{};
    char comma1 = 0, comma2 = 0, comma3 = 0;
    std::istringstream fields(line);
    long long from = 0, to = 0;
    fields >> from >> comma1 >> to >> comma2 >> link.level >> comma3 >> link.code;
    // "21,20,0,709" passes; a short or blank row fails the test, yet its link is still added.
    EXPECT_TRUE(fields && comma1 == ',' && comma2 == ',' && comma3 == ',') << line;
    link.from = from;
    link.to = to;
    links.push_back(link);
  }
  return links;
}
