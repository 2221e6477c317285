// What the two layer writers share: the flowline layer of a geometry source,
// the rows ordered by their flowline's id, and the one pass that joins them.
#ifndef MARVOT_NATIVE_LAYER_JOIN_H_
#define MARVOT_NATIVE_LAYER_JOIN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "native/features.h"
#include "native/gdal_layer.h"
#include "native/result_layer.h"

// The opened geometry source and the layer and id field chosen in it.
struct FlowlineLayer {
  Dataset dataset;
  Layer layer;
  int id_field = -1;
};

// Opens `request.geometry` and chooses the layer: of the layers with
// geometry, the first holding the id field (a line layer before any other).
// Returns false with `error` set when the source cannot be opened or no
// layer fits (the layers and fields found are listed). Only the id field
// and the geometry are read from then on.
bool open_flowlines(const LayerRequest &request, FlowlineLayer &flowlines, LayerReport &report,
                    std::string &error);

// The rows by flowline id: their places sorted by key, the keys beside, and
// which keys a feature has taken, so that each id is written once.
class RowIndex {
 public:
  explicit RowIndex(const ResultRows &rows);
  // The places [begin, end) in order() of the rows of `id`; begin == end for none.
  void rows_of(int64_t id, size_t &begin, size_t &end) const;
  // The row at place k, rows of one key in row order.
  size_t row(size_t k) const { return order_[k]; }
  // Marks the key at place `begin` taken; false when it was already.
  bool take(size_t begin);
  // Counts the rows of keys no feature took, and the first such key in row order.
  void count_untaken(LayerReport &report) const;

 private:
  std::vector<int64_t> keys_;   // sorted
  std::vector<size_t> order_;   // row of each sorted key
  std::vector<uint8_t> taken_;  // by place of a key's first row
};

// Calls `write(feature, begin, end)` for every feature of the layer whose id
// has rows not yet written, in the layer's order, with the places of its
// rows in `index`; a feature with a null or inexact id, or an id already
// written, is passed over (the latter counted). Returns false with `error`
// set when the layer cannot be read in full or `write` returns false.
template <class Write>
bool join_features(FlowlineLayer &flowlines, RowIndex &index, LayerReport &report,
                   std::string &error, Write write) {
  return for_each_feature(flowlines.layer, error, [&](OGRFeatureH feature, int64_t) {
    int64_t id = 0;
    if (read_integer(feature, flowlines.id_field, id) != Cell::kValue) return true;
    size_t begin = 0, end = 0;
    index.rows_of(id, begin, end);
    if (begin == end) return true;
    if (!index.take(begin)) {
      ++report.repeated_flowlines;
      return true;
    }
    return write(feature, begin, end);
  });
}

#endif  // MARVOT_NATIVE_LAYER_JOIN_H_
