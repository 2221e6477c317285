// Features read one by one, for what needs their geometry: the layer writers
// join each flowline to its rows as they stream past.
#ifndef MARVOT_NATIVE_FEATURES_H_
#define MARVOT_NATIVE_FEATURES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "native/gdal_layer.h"
#include "native/rows.h"

struct FeatureDestroyer {
  void operator()(OGRFeatureH feature) const { OGR_F_Destroy(feature); }
};
using Feature = std::unique_ptr<std::remove_pointer_t<OGRFeatureH>, FeatureDestroyer>;

// Reads an integer cell of a feature by the rules of rows.h's read_integer.
Cell read_integer(OGRFeatureH feature, int field, int64_t &value);

// Calls `take(feature, number)` for every feature of `layer` in order
// (number from 1). Returns false, with `error` naming the layer and GDAL's
// reason, when reading fails part-way, or when `take` returns false
// (`error` is then its own).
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

#endif  // MARVOT_NATIVE_FEATURES_H_
