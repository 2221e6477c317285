// The reader's view of GDAL: datasets and layers held for their lifetime,
// and fields found by name in any case.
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

// A name from a file as the reader's messages and reports show it: a
// control character (a line end in a field's name) as \xHH, so that an
// error stays one line and the report one line a layer.
std::string printable(const char *name);

// A layer and the fields a layout asks of it.
struct Layer {
  OGRLayerH handle = nullptr;
  std::string name;  // printable
  // The index of field `name` in any case; -1 when the layer has none.
  int field(const char *field_name) const;
  // The field's name as the layer spells it, printable.
  std::string field_name(int index) const;
};

// The layers of `dataset`, in order.
std::vector<Layer> layers_of(void *dataset);

// "layer NAME (fields a, b, c)" for every layer, separated by "; ".
std::string describe_layers(void *dataset);

// Sets `error` for a read that GDAL stopped; true when none did.
bool layer_read_whole(const Layer &layer, std::string &error);

#endif  // MARVOT_NATIVE_GDAL_LAYER_H_
