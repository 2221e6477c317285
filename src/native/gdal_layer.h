// The reader's view of GDAL: datasets and layers held for their lifetime,
// fields found by name in any case, and cells read exactly.
#ifndef MARVOT_NATIVE_GDAL_LAYER_H_
#define MARVOT_NATIVE_GDAL_LAYER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gdal.h>
#include <ogr_api.h>

// A dataset opened read-only, closed with its holder.
struct DatasetCloser {
  void operator()(void *dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

struct FeatureDestroyer {
  void operator()(OGRFeatureH feature) const { OGR_F_Destroy(feature); }
};
using Feature = std::unique_ptr<std::remove_pointer_t<OGRFeatureH>, FeatureDestroyer>;

// Keeps GDAL's messages away from standard error while a read runs (the
// reader reports them itself), and registers the drivers once.
class QuietGdal {
 public:
  QuietGdal();
  ~QuietGdal();
  QuietGdal(const QuietGdal &) = delete;
  QuietGdal &operator=(const QuietGdal &) = delete;
};

// Opens `path` as a vector source. Returns nullptr, with `error` set to
// GDAL's reason, when it cannot.
Dataset open_vector(const std::string &path, std::string &error);

// A layer and the fields a layout asks of it.
struct Layer {
  OGRLayerH handle = nullptr;
  std::string name;
  // The index of field `name` in any case; -1 when the layer has none.
  int field(const char *field_name) const;
  // The field's name as the layer spells it.
  std::string field_name(int index) const;
};

// The layers of `dataset`, in order.
std::vector<Layer> layers_of(void *dataset);

// "layer NAME (fields a, b, c)" for every layer, separated by "; ".
std::string describe_layers(void *dataset);

// How a cell reads.
enum class Cell { kValue, kNull, kNotInteger };

// Reads an integer cell exactly: integer fields as they are, a Real only
// when it is integral and within 2^53 (where every integer is a double), a
// text as its decimal digits.
Cell read_integer(OGRFeatureH feature, int field, int64_t &value);

// Reads a number cell: a Real, an integer or a decimal text.
Cell read_number(OGRFeatureH feature, int field, double &value);

// A cell as text; empty for a null.
std::string read_text(OGRFeatureH feature, int field);

// Calls `take(feature, number)` for every feature of `layer` in order
// (number from 1). Returns false, with `error` naming the layer and GDAL's
// reason, when reading fails part-way, or when `take` returns false
// (`error` is then its own).
template <class Take>
bool for_each_feature(const Layer &layer, std::string &error, Take take);

// Sets `error` for a read that GDAL stopped; true when none did.
bool layer_read_whole(const Layer &layer, std::string &error);

template <class Take>
bool for_each_feature(const Layer &layer, std::string &error, Take take) {
  CPLErrorReset();
  OGR_L_ResetReading(layer.handle);
  int64_t number = 0;
  for (;;) {
    Feature feature(OGR_L_GetNextFeature(layer.handle));
    if (!feature) break;
    ++number;
    if (!take(feature.get(), number)) return false;
  }
  return layer_read_whole(layer, error);
}

#endif  // MARVOT_NATIVE_GDAL_LAYER_H_
