// Datasets, layers and exact cells over GDAL's C API.
#include "native/gdal_layer.h"

#include <charconv>
#include <cmath>
#include <cpl_error.h>
#include <mutex>
#include <string_view>

namespace {

// Every integer up to 2^53 is a double; past it a Real id may already have
// lost digits in the file, so it is refused rather than guessed.
constexpr double kExactDoubles = 9007199254740992.0;

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

QuietGdal::QuietGdal() {
  static std::once_flag registered;
  std::call_once(registered, [] { GDALAllRegister(); });
  CPLPushErrorHandler(CPLQuietErrorHandler);
  CPLErrorReset();
}

QuietGdal::~QuietGdal() { CPLPopErrorHandler(); }

Dataset open_vector(const std::string &path, std::string &error) {
  CPLErrorReset();
  Dataset dataset(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr,
                             nullptr));
  if (!dataset) {
    const char *reason = CPLGetLastErrorMsg();
    error = reason != nullptr && reason[0] != '\0' ? reason : "GDAL recognises no vector format in it";
  }
  return dataset;
}

int Layer::field(const char *field_name) const {
  OGRFeatureDefnH definition = OGR_L_GetLayerDefn(handle);
  const int count = OGR_FD_GetFieldCount(definition);
  for (int i = 0; i < count; ++i) {
    const char *name_i = OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, i));
    std::string_view a(name_i), b(field_name);
    if (a.size() != b.size()) continue;
    bool same = true;
    for (size_t k = 0; k < a.size() && same; ++k) {
      const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
      same = lower(a[k]) == lower(b[k]);
    }
    if (same) return i;
  }
  return -1;
}

std::string Layer::field_name(int index) const {
  return OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(OGR_L_GetLayerDefn(handle), index));
}

std::vector<Layer> layers_of(void *dataset) {
  std::vector<Layer> layers;
  const int count = GDALDatasetGetLayerCount(dataset);
  for (int i = 0; i < count; ++i) {
    OGRLayerH handle = GDALDatasetGetLayer(dataset, i);
    if (handle != nullptr) layers.push_back(Layer{handle, OGR_L_GetName(handle)});
  }
  return layers;
}

std::string describe_layers(void *dataset) {
  std::string text;
  for (const Layer &layer : layers_of(dataset)) {
    if (!text.empty()) text += "; ";
    text += "layer " + layer.name + " (fields ";
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer.handle);
    const int count = OGR_FD_GetFieldCount(definition);
    for (int i = 0; i < count; ++i) {
      if (i > 0) text += ", ";
      text += layer.field_name(i);
    }
    if (count == 0) text += "none";
    text += ")";
  }
  return text.empty() ? "no layer" : text;
}

Cell read_integer(OGRFeatureH feature, int field, int64_t &value) {
  if (!OGR_F_IsFieldSetAndNotNull(feature, field)) return Cell::kNull;
  switch (OGR_Fld_GetType(OGR_F_GetFieldDefnRef(feature, field))) {
    case OFTInteger:
      value = OGR_F_GetFieldAsInteger(feature, field);
      return Cell::kValue;
    case OFTInteger64:
      value = OGR_F_GetFieldAsInteger64(feature, field);
      return Cell::kValue;
    case OFTReal: {
      const double d = OGR_F_GetFieldAsDouble(feature, field);
      if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > kExactDoubles)
        return Cell::kNotInteger;
      value = static_cast<int64_t>(d);
      return Cell::kValue;
    }
    case OFTString: {
      std::string_view text = trimmed(OGR_F_GetFieldAsString(feature, field));
      if (text.empty()) return Cell::kNull;
      if (text.front() == '+') text.remove_prefix(1);
      const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
      return status == std::errc() && end == text.data() + text.size() ? Cell::kValue
                                                                         : Cell::kNotInteger;
    }
    default:
      return Cell::kNotInteger;
  }
}

Cell read_number(OGRFeatureH feature, int field, double &value) {
  if (!OGR_F_IsFieldSetAndNotNull(feature, field)) return Cell::kNull;
  switch (OGR_Fld_GetType(OGR_F_GetFieldDefnRef(feature, field))) {
    case OFTInteger:
    case OFTInteger64:
    case OFTReal:
      value = OGR_F_GetFieldAsDouble(feature, field);
      return std::isfinite(value) ? Cell::kValue : Cell::kNotInteger;
    case OFTString: {
      std::string_view text = trimmed(OGR_F_GetFieldAsString(feature, field));
      if (text.empty()) return Cell::kNull;
      if (text.front() == '+') text.remove_prefix(1);
      const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
      return status == std::errc() && end == text.data() + text.size() && std::isfinite(value)
                 ? Cell::kValue
                 : Cell::kNotInteger;
    }
    default:
      return Cell::kNotInteger;
  }
}

std::string read_text(OGRFeatureH feature, int field) {
  if (!OGR_F_IsFieldSetAndNotNull(feature, field)) return std::string();
  return OGR_F_GetFieldAsString(feature, field);
}

bool layer_read_whole(const Layer &layer, std::string &error) {
  if (CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal) return true;
  error = "layer " + layer.name + " could not be read in full: " + CPLGetLastErrorMsg();
  return false;
}
