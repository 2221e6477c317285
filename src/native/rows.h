// A layer's rows as GDAL's Arrow stream gives them, in batches of columns,
// and their cells read exactly. A batch costs GDAL no feature object a
// row, which is most of what reading a large layer by features costs.
#ifndef MARVOT_NATIVE_ROWS_H_
#define MARVOT_NATIVE_ROWS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "native/gdal_layer.h"

// One column of a batch: its Arrow format's letter and its buffers.
struct Column {
  char kind = '\0';  // 'i' int32, 'l' int64, 's' int16, 'b' bits, 'g' double, 'f' float,
                     // 'u' text; '?' any other; '\0' a field the stream does not hold
  int64_t offset = 0;
  const uint8_t *validity = nullptr;  // nullptr: no cell is null
  const void *values = nullptr;
  const int32_t *text_offsets = nullptr;
};

// The columns of one batch, by the layer's field index.
struct Batch {
  int64_t rows = 0;
  std::vector<Column> columns;
};

// One row of a batch.
struct Row {
  const Batch *batch;
  int64_t index;
};

// How a cell reads.
enum class Cell { kValue, kNull, kNotInteger };

// Reads an integer cell exactly: integer fields as they are, a Real only
// when it is integral and within 2^53 (where every integer is a double), a
// text as its decimal digits.
Cell read_integer(const Row &row, int field, int64_t &value);

// Reads a number cell: a Real, an integer or a decimal text.
Cell read_number(const Row &row, int field, double &value);

// A text cell as it stands; empty for a null and for a cell of another
// type (which holds no word a layout looks for).
std::string_view read_text(const Row &row, int field);

// Calls `take(row, number)` for every row of `layer` in order (number from
// 1), the fields that OGR_L_SetIgnoredFields left readable, without the
// geometry. Returns false, with `error` naming the layer and GDAL's reason,
// when reading fails part-way, or when `take` returns false (`error` is
// then its own).
template <class Take>
bool for_each_row(const Layer &layer, std::string &error, Take take);

// The stream of one layer's batches, released with its holder.
class BatchStream {
 public:
  explicit BatchStream(const Layer &layer);
  ~BatchStream();
  BatchStream(const BatchStream &) = delete;
  BatchStream &operator=(const BatchStream &) = delete;
  // The next batch into `batch`: true with it filled, true with
  // batch.rows 0 at the end, false with `error` set to GDAL's reason when
  // reading failed.
  bool next(Batch &batch, std::string &error);

 private:
  struct State;
  State *state_;
};

template <class Take>
bool for_each_row(const Layer &layer, std::string &error, Take take) {
  CPLErrorReset();
  BatchStream stream(layer);
  Batch batch;
  int64_t number = 0;
  for (;;) {
    if (!stream.next(batch, error)) {
      error = "layer " + layer.name + " could not be read in full: " + error;
      return false;
    }
    if (batch.rows == 0) break;
    for (int64_t i = 0; i < batch.rows; ++i)
      if (!take(Row{&batch, i}, ++number)) return false;
  }
  return layer_read_whole(layer, error);
}

#endif  // MARVOT_NATIVE_ROWS_H_
