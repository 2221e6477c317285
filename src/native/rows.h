// A layer's rows as GDAL's Arrow stream gives them, in batches of columns,
// and their cells read exactly. A batch costs GDAL no feature object a
// row, which is most of what reading a large layer by features costs.
#ifndef MARVOT_NATIVE_ROWS_H_
#define MARVOT_NATIVE_ROWS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "native/gdal_layer.h"
#include "platform/platform.h"

// One column of a batch: its Arrow format's letter and its buffers.
struct Column {
  char kind = '\0';  // 'i' int32, 'l' int64, 's' int16, 'b' bits, 'g' double, 'f' float,
                     // 'u' text; '?' any other; '\0' a field the stream does not hold
  int64_t offset = 0;
  const uint8_t *validity = nullptr;  // nullptr: no cell is null
  const void *values = nullptr;
  const int32_t *text_offsets = nullptr;
};

// The columns of one batch, by the layer's field index, and the Arrow
// array that holds them, released with the last copy of the batch.
struct Batch {
  int64_t rows = 0;
  std::vector<Column> columns;
  std::shared_ptr<void> array;
};

// One row of a batch.
struct Row {
  const Batch *batch;
  int64_t index;
};

// How a cell reads.
enum class Cell { kValue, kNull, kNotInteger };

// An integer read from a Real: only when it is integral and within 2^53.
Cell integer_of_double(double d, int64_t &value);

// An integer read from a text: its decimal digits, blanks around them and a
// leading '+' allowed; kNull for a blank text.
Cell integer_of_text(std::string_view text, int64_t &value);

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

// for_each_row with the rows of each batch taken on the threads:
// `take(row, number, part)` fills `part`, the batch's own, appended to
// `parts` in the layer's order; it returns false with part.error set.
// Batches are read a few per thread at a time, so that they never all sit
// in memory. Before the rows of each few are taken, `room(rows)` is called
// on the calling thread with the count of rows read so far, so that the
// arrays that rows set in place by their number can grow. Returns false
// with `error` set to the first failing row's error in the layer's order,
// or as for_each_row.
template <class Part, class Take, class Room>
bool for_each_row_on_threads(const Layer &layer, std::string &error, std::vector<Part> &parts,
                             Take take, Room room);

// for_each_row_on_threads for rows that need no room of their own.
template <class Part, class Take>
bool for_each_row_on_threads(const Layer &layer, std::string &error, std::vector<Part> &parts,
                             Take take) {
  return for_each_row_on_threads(layer, error, parts, take, [](int64_t) {});
}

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

template <class Part, class Take, class Room>
bool for_each_row_on_threads(const Layer &layer, std::string &error, std::vector<Part> &parts,
                             Take take, Room room) {
  CPLErrorReset();
  BatchStream stream(layer);
  const int workers = worker_count();
  const size_t group = 4 * static_cast<size_t>(workers > 0 ? workers : 1);
  std::vector<Batch> held;
  std::vector<int64_t> numbers;  // the number before each held batch's first row
  int64_t number = 0;
  std::string failed;  // GDAL's reason, once reading fails
  bool end = false;
  while (!end) {
    held.clear();
    numbers.clear();
    while (held.size() < group) {
      Batch batch;
      if (!stream.next(batch, failed)) {
        failed = "layer " + layer.name + " could not be read in full: " + failed;
        end = true;
        break;
      }
      if (batch.rows == 0) {
        end = true;
        break;
      }
      numbers.push_back(number);
      number += batch.rows;
      held.push_back(std::move(batch));
    }
    room(number);
    const size_t first = parts.size();
    parts.resize(first + held.size());
    std::vector<char> whole(held.size(), 1);
    run_parallel(workers, held.size(), [&](size_t k) {
      Part &part = parts[first + k];
      for (int64_t i = 0; i < held[k].rows; ++i)
        if (!take(Row{&held[k], i}, numbers[k] + i + 1, part)) {
          whole[k] = 0;
          return;
        }
    });
    for (size_t k = 0; k < held.size(); ++k)
      if (!whole[k]) {
        error = parts[first + k].error;
        return false;
      }
    if (!failed.empty()) {
      error = failed;
      return false;
    }
  }
  return layer_read_whole(layer, error);
}

#endif  // MARVOT_NATIVE_ROWS_H_
