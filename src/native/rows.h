// A layer's rows as GDAL's Arrow stream gives them, in batches of columns,
// and their cells read exactly. A batch costs GDAL no feature object a
// row, which is most of what reading a large layer by features costs.
#ifndef MARVOT_NATIVE_ROWS_H_
#define MARVOT_NATIVE_ROWS_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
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

// for_each_row with the rows taken on the threads, each row set in place
// by its number: `take(row, number, error)` returns false with `error`
// set. `room(rows)` makes the arrays the rows are set in hold `rows` rows:
// it is called once at a time and never while rows are taken, before the
// rows are taken (with the count the driver gives, where it counts
// cheaply, on one of the threads while the calling thread reads the first
// batches) and at the end with the rows read. The calling thread reads the
// batches while the other threads take the rows of those read before, so
// that the read hides the taking; past the room made, the batches are read
// a few per thread at a time and taken between reads. Returns false with
// `error` set to the first failing row's error in the layer's order, or
// as for_each_row.
template <class Take, class Room>
bool for_each_row_on_threads(const Layer &layer, std::string &error, Take take, Room room);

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

// A batch read and the number before its first row.
struct NumberedBatch {
  Batch batch;
  int64_t number = 0;
  std::string error;  // its first failing row's, once taken
};

// The batches the calling thread has read and the threads have yet to
// take, in the layer's order.
class BatchQueue {
 public:
  // Hands `batch` to a taker.
  void put(NumberedBatch *batch);
  // No batch follows.
  void close();
  // The next batch, or nullptr once the queue is closed and empty.
  NumberedBatch *get();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<NumberedBatch *> waiting_;
  bool closed_ = false;
};

template <class Take>
bool take_batch(NumberedBatch &held, Take &take) {
  for (int64_t i = 0; i < held.batch.rows; ++i)
    if (!take(Row{&held.batch, i}, held.number + i + 1, held.error)) return false;
  return true;
}

template <class Take, class Room>
bool for_each_row_on_threads(const Layer &layer, std::string &error, Take take, Room room) {
  CPLErrorReset();
  const int64_t expected = OGR_L_GetFeatureCount(layer.handle, FALSE);
  BatchStream stream(layer);
  const int workers = worker_count();
  std::deque<NumberedBatch> read;  // every batch read, in order; a batch's place never moves
  int64_t number = 0, rows_room = expected > 0 ? expected : 0;
  std::string failed;  // GDAL's reason, once reading fails
  bool end = false;
  const auto next = [&]() -> NumberedBatch * {
    NumberedBatch &held = read.emplace_back();
    held.number = number;
    if (!stream.next(held.batch, failed)) {
      failed = "layer " + layer.name + " could not be read in full: " + failed;
      end = true;
    } else if (held.batch.rows == 0) {
      end = true;
    }
    if (end) {
      read.pop_back();
      return nullptr;
    }
    number += held.batch.rows;
    return &held;
  };
  // While the batches fit the room the count made, the calling thread
  // reads (GDAL's state is its own) and the others take.
  NumberedBatch *beyond = nullptr;  // the first batch past the room
  if (rows_room > 0 && workers > 1) {
    BatchQueue queue;
    std::atomic<bool> reader_taken{false};
    const std::thread::id caller = std::this_thread::get_id();
    // The room is made by the first thread that takes, while the calling
    // thread reads the first batches; the others wait for it.
    std::once_flag room_made;
    const auto make_room = [&] { std::call_once(room_made, [&] { room(rows_room); }); };
    run_parallel(workers, static_cast<size_t>(workers), [&](size_t) {
      const bool reads = std::this_thread::get_id() == caller && !reader_taken.exchange(true);
      if (!reads) make_room();
      if (reads) {
        struct Closer {
          BatchQueue &queue;
          ~Closer() { queue.close(); }
        } closer{queue};
        while (NumberedBatch *held = next()) {
          if (number > rows_room) {
            beyond = held;
            break;
          }
          queue.put(held);
        }
      }
      make_room();
      while (NumberedBatch *held = queue.get()) {
        if (take_batch(*held, take)) held->batch = Batch();
      }
    });
  } else {
    rows_room = 0;
  }
  // The rest, a few batches per thread at a time.
  const size_t group = 4 * static_cast<size_t>(workers > 0 ? workers : 1);
  while (!end || beyond != nullptr) {
    std::vector<NumberedBatch *> held;
    if (beyond != nullptr) held.push_back(beyond);
    beyond = nullptr;
    while (!end && held.size() < group)
      if (NumberedBatch *more = next()) held.push_back(more);
    if (held.empty()) break;
    if (number > rows_room) room(rows_room = number);
    run_parallel(workers, held.size(), [&](size_t k) {
      if (take_batch(*held[k], take)) held[k]->batch = Batch();
    });
  }
  if (number != rows_room) room(number);
  for (const NumberedBatch &held : read)
    if (!held.error.empty()) {
      error = held.error;
      return false;
    }
  if (!failed.empty()) {
    error = failed;
    return false;
  }
  return layer_read_whole(layer, error);
}

#endif  // MARVOT_NATIVE_ROWS_H_
