// Datasets and layers over GDAL's C API.
#include "native/gdal_layer.h"

#include <cpl_error.h>
#include <mutex>
#include <string_view>

// Wraps GDAL's C API to open vector sources, list their layers and turn GDAL's failures into text.
// The drivers are registered and messages silenced while a QuietGdal lives, so one has to exist
// before open_vector is called. The layer handles from layers_of belong to the dataset and must
// not be used once it is closed. GDAL's last-error state links the functions: open_vector clears
// and reads it, and layer_read_whole judges a read by what was left there.
QuietGdal::QuietGdal() {
  static std::once_flag registered;
  std::call_once(registered, [] { GDALAllRegister(); });
  CPLPushErrorHandler(CPLQuietErrorHandler);
  CPLErrorReset();
}

QuietGdal::~QuietGdal() { CPLPopErrorHandler(); }

Dataset open_vector(const std::string &path, std::string &error) {
  // Clears what an earlier call left, so that the reason read below can only come from this open.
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
      // Folds ASCII letters alone, whatever the locale: "comid" finds "COMID", while bytes above
      // 0x7f have to match exactly.
      const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
      same = lower(a[k]) == lower(b[k]);
    }
    if (same) return i;
  }
  return -1;
}

std::string printable(const char *name) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const char *c = name; *c != '\0'; ++c) {
    // Unsigned, so that the bytes of a UTF-8 name (0x80 and up) pass the test below instead of
    // comparing as negative. A line feed, 0x0a, comes out as \x0a.
    const auto byte = static_cast<unsigned char>(*c);
    if (byte >= 0x20 && byte != 0x7f) {
      text += *c;
    } else {
      text += "\\x";
      text += kDigits[byte >> 4];
      text += kDigits[byte & 15];
    }
  }
  return text;
}

std::string Layer::field_name(int index) const {
  return printable(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(OGR_L_GetLayerDefn(handle), index)));
}

std::vector<Layer> layers_of(void *dataset) {
  std::vector<Layer> layers;
  const int count = GDALDatasetGetLayerCount(dataset);
  for (int i = 0; i < count; ++i) {
    OGRLayerH handle = GDALDatasetGetLayer(dataset, i);
    if (handle != nullptr) layers.push_back(Layer{handle, printable(OGR_L_GetName(handle))});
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

bool layer_read_whole(const Layer &layer, std::string &error) {
  // Warnings do not count as a stopped read. The answer is about this layer only if the error
  // state was cleared before its reading began.
  if (CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal) return true;
  error = "layer " + layer.name + " could not be read in full: " + CPLGetLastErrorMsg();
  return false;
}
