// A layer's rows through OGR_L_GetArrowStream, and cells read from them.
#include "native/rows.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include <cpl_error.h>
#include <ogr_recordbatch.h>

namespace {

// Every integer up to 2^53 is a double; past it a Real id may already have
// lost digits in the file, so it is refused rather than guessed.
constexpr double kExactDoubles = 9007199254740992.0;

// Narrows the view without copying, so the result points into the caller's bytes. Text of blanks
// alone comes back empty, which both number readers take as a null.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The column's letter for an Arrow format: the types GDAL gives fields.
char kind_of(const char *format) {
  // The kinds handled are one-letter Arrow formats. Longer ones, such as dates, become '?', and so
  // does 'U', whose offsets are 64-bit and could not be read through the int32 text_offsets.
  if (format == nullptr || format[0] == '\0' || format[1] != '\0') return '?';
  switch (format[0]) {
    case 'i':
    case 'l':
    case 's':
    case 'b':
    case 'g':
    case 'f':
    case 'u':
      return format[0];
    default:
      return '?';
  }
}

// One bit a row, lowest bit first, set when the cell has a value: for at = 10 the byte is 1 and
// the mask is 4. `at` must already include the column's offset.
bool is_null(const Column &c, int64_t at) {
  return c.validity != nullptr && (c.validity[at >> 3] & (1u << (at & 7))) == 0;
}

// Offsets hold one entry more than the rows, so at + 1 is valid for the last row too. The view
// points into the batch's Arrow buffer and lasts as long as that array is held.
std::string_view text_at(const Column &c, int64_t at) {
  const int32_t begin = c.text_offsets[at], end = c.text_offsets[at + 1];
  return std::string_view(static_cast<const char *>(c.values) + begin,
                          static_cast<size_t>(end - begin));
}

}  // namespace

struct BatchStream::State {
  ArrowArrayStream stream{};
  ArrowSchema schema{};
  bool opened = false;
  std::vector<int> field_of_child;  // the layer's field index of each column, -1 for none
  int fields = 0;
  std::string failure;
  int64_t counted = -1;  // the rows the driver counts cheaply; -1 when it does not
  int64_t rows = 0;      // the rows given so far
};

// A constructor cannot return an error, so a failure here is kept in `failure` and handed out by
// each later call of next().
BatchStream::BatchStream(const Layer &layer) : state_(new State) {
  state_->counted = OGR_L_GetFeatureCount(layer.handle, FALSE);
  OGR_L_ResetReading(layer.handle);
  // The feature ids are not read; the geometry the layout skipped is not either.
  char no_fid[] = "INCLUDE_FID=NO";
  char *options[] = {no_fid, nullptr};
  if (!OGR_L_GetArrowStream(layer.handle, &state_->stream, options)) {
    state_->failure = CPLGetLastErrorMsg();
    if (state_->failure.empty()) state_->failure = "GDAL gives no stream of its rows";
    return;
  }
  // Set before the schema is asked for, so that the destructor releases the stream even when
  // get_schema fails.
  state_->opened = true;
  if (state_->stream.get_schema(&state_->stream, &state_->schema) != 0) {
    const char *why = state_->stream.get_last_error(&state_->stream);
    state_->failure = why != nullptr ? why : "GDAL gives no schema of its rows";
    return;
  }
  OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer.handle);
  state_->fields = OGR_FD_GetFieldCount(definition);
  for (int64_t c = 0; c < state_->schema.n_children; ++c) {
    const char *name = state_->schema.children[c]->name;
    int field = -1;
    // Columns are matched by name because the stream leaves out ignored fields, so a column's
    // position need not be its field index. If a layer ignores field 0, its field 1 arrives as
    // column 0.
    for (int i = 0; i < state_->fields && field < 0 && name != nullptr; ++i)
      if (std::strcmp(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, i)), name) == 0)
        field = i;
    state_->field_of_child.push_back(field);
  }
}

BatchStream::~BatchStream() {
  // A null release pointer marks a structure that was not filled or is already released. This
  // covers a constructor that stopped early.
  if (state_->schema.release != nullptr) state_->schema.release(&state_->schema);
  if (state_->opened && state_->stream.release != nullptr) state_->stream.release(&state_->stream);
  delete state_;
}

bool BatchStream::next(Batch &batch, std::string &error) {
  State &s = *state_;
  batch.rows = 0;
  // Starting from empty columns leaves kind '\0' on the fields the stream lacks, and the readers
  // then report those as null instead of following null buffers.
  batch.columns.assign(static_cast<size_t>(s.fields), Column{});
  if (!s.failure.empty()) {
    error = s.failure;
    return false;
  }
  // Drops this batch's hold on the previous array before the next is asked for. Its buffers are
  // freed here unless a copy of the batch still shares them.
  batch.array.reset();
  auto *held = new ArrowArray{};
  // The array lives on the heap under a shared owner, so its address stays fixed while batches are
  // copied, and the early returns below free it too. At the end of the stream release is null and
  // just the structure is deleted.
  std::shared_ptr<void> owner(held, [](void *p) {
    auto *a = static_cast<ArrowArray *>(p);
    if (a->release != nullptr) a->release(a);
    delete a;
  });
  ArrowArray &array = *held;
  if (s.stream.get_next(&s.stream, &array) != 0) {
    const char *why = s.stream.get_last_error(&s.stream);
    error = why != nullptr && why[0] != '\0' ? why : CPLGetLastErrorMsg();
    return false;
  }
  // A file that fails part-way (a malformed GeoPackage page) gets an error
  // and an empty batch from GDAL on every call, never the end: the error
  // ends the read, and an empty batch is taken for the end. GDAL 3.6's
  // GeoPackage stream may raise an error of its prefetching thread with
  // the end itself, every row given: an end with the rows the layer counts
  // is the end, and the error is let go.
  const bool at_end = array.release == nullptr || array.length == 0;
  if (CPLGetLastErrorType() == CE_Failure || CPLGetLastErrorType() == CE_Fatal) {
    // An unknown count (-1) or a count of 0 excuses no error. With 5000 rows counted, an error at
    // the end is let go once 5000 were given, but after 4000 it fails the read.
    if (!(at_end && s.counted > 0 && s.rows == s.counted)) {
      error = CPLGetLastErrorMsg();
      return false;
    }
    CPLErrorReset();
  }
  if (at_end) return true;
  s.rows += array.length;
  // Moving the owner leaves the array itself in place, so `array` and the buffer pointers taken
  // below stay valid.
  batch.array = std::move(owner);
  batch.rows = array.length;
  for (int64_t c = 0; c < array.n_children && c < static_cast<int64_t>(s.field_of_child.size());
       ++c) {
    const int field = s.field_of_child[static_cast<size_t>(c)];
    if (field < 0) continue;
    const ArrowArray &child = *array.children[c];
    Column &column = batch.columns[static_cast<size_t>(field)];
    column.kind = kind_of(s.schema.children[c]->format);
    column.offset = child.offset;
    // A null count of 0 lets the bitmap be ignored. Arrow gives -1 when the count is not known,
    // and then the bitmap must be consulted.
    if (child.n_buffers > 0 && child.null_count != 0)
      column.validity = static_cast<const uint8_t *>(child.buffers[0]);
    if (column.kind == 'u') {
      // Text needs three buffers: validity, offsets and bytes. With fewer, the column becomes '?',
      // so no reader follows a missing pointer.
      if (child.n_buffers < 3) {
        column.kind = '?';
        continue;
      }
      column.text_offsets = static_cast<const int32_t *>(child.buffers[1]);
      column.values = child.buffers[2];
    } else if (column.kind != '?') {
      if (child.n_buffers < 2) {
        column.kind = '?';
        continue;
      }
      column.values = child.buffers[1];
    }
  }
  return true;
}

Cell integer_of_double(double d, int64_t &value) {
  // The finite test is needed because an infinity equals its own truncation. The bound also keeps
  // the cast within int64's range. 12.0 gives 12, while 12.5 is refused with `value` untouched.
  if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > kExactDoubles) return Cell::kNotInteger;
  value = static_cast<int64_t>(d);
  return Cell::kValue;
}

Cell integer_of_text(std::string_view text, int64_t &value) {
  text = trimmed(text);
  if (text.empty()) return Cell::kNull;
  // std::from_chars takes a minus sign but no plus, so the plus is removed first.
  if (text.front() == '+') text.remove_prefix(1);
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "42" gives 42, but "42.0" stops at the point and is refused.
  // A number too large for int64 fails through `status`.
  return status == std::errc() && end == text.data() + text.size() ? Cell::kValue : Cell::kNotInteger;
}

Cell read_integer(const Row &row, int field, int64_t &value) {
  const Column &c = row.batch->columns[static_cast<size_t>(field)];
  const int64_t at = row.index + c.offset;
  if (c.kind == '\0' || is_null(c, at)) return Cell::kNull;
  switch (c.kind) {
    case 'i':
      value = static_cast<const int32_t *>(c.values)[at];
      return Cell::kValue;
    case 'l':
      value = static_cast<const int64_t *>(c.values)[at];
      return Cell::kValue;
    case 's':
      value = static_cast<const int16_t *>(c.values)[at];
      return Cell::kValue;
    case 'b':
      // Booleans are packed eight to a byte, lowest bit first: row 10 is bit 2 of byte 1.
      value = (static_cast<const uint8_t *>(c.values)[at >> 3] >> (at & 7)) & 1;
      return Cell::kValue;
    case 'g':
    case 'f':
      return integer_of_double(c.kind == 'g' ? static_cast<const double *>(c.values)[at]
                                             : static_cast<const float *>(c.values)[at],
                               value);
    case 'u':
      return integer_of_text(text_at(c, at), value);
    default:
      return Cell::kNotInteger;
  }
}

// Follows the same steps as read_integer, but here kNotInteger means that the cell holds no finite
// number.
Cell read_number(const Row &row, int field, double &value) {
  const Column &c = row.batch->columns[static_cast<size_t>(field)];
  const int64_t at = row.index + c.offset;
  if (c.kind == '\0' || is_null(c, at)) return Cell::kNull;
  switch (c.kind) {
    case 'i':
      value = static_cast<const int32_t *>(c.values)[at];
      return Cell::kValue;
    case 'l':
      // Beyond 2^53 this rounds to a nearby double, so ids go through read_integer to stay exact.
      value = static_cast<double>(static_cast<const int64_t *>(c.values)[at]);
      return Cell::kValue;
    case 's':
      value = static_cast<const int16_t *>(c.values)[at];
      return Cell::kValue;
    case 'b':
      value = (static_cast<const uint8_t *>(c.values)[at >> 3] >> (at & 7)) & 1;
      return Cell::kValue;
    case 'g':
    case 'f':
      value = c.kind == 'g' ? static_cast<const double *>(c.values)[at]
                            : static_cast<const float *>(c.values)[at];
      return std::isfinite(value) ? Cell::kValue : Cell::kNotInteger;
    case 'u': {
      std::string_view text = trimmed(text_at(c, at));
      if (text.empty()) return Cell::kNull;
      if (text.front() == '+') text.remove_prefix(1);
      const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
      // std::from_chars also parses "inf" and "nan", hence the finite test. "1e3" is accepted as
      // 1000.
      return status == std::errc() && end == text.data() + text.size() && std::isfinite(value)
                 ? Cell::kValue
                 : Cell::kNotInteger;
    }
    default:
      return Cell::kNotInteger;
  }
}

std::string_view read_text(const Row &row, int field) {
  const Column &c = row.batch->columns[static_cast<size_t>(field)];
  const int64_t at = row.index + c.offset;
  if (c.kind != 'u' || is_null(c, at)) return std::string_view();
  return text_at(c, at);
}

// The queue stores the pointer without owning the batch, which must stay in place until its taker
// is done. Adding does not wait for takers, so the queue has no size limit.
void BatchQueue::put(NumberedBatch *batch) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(batch);
  }
  ready_.notify_one();
}

void BatchQueue::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  // All waiting takers must wake to see that nothing follows; waking one would leave the others
  // asleep.
  ready_.notify_all();
}

NumberedBatch *BatchQueue::get() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The condition is tested again after each wake-up, so a spurious one does no harm. Closing does
  // not discard batches: those still waiting are handed out before nullptr is returned.
  ready_.wait(lock, [this] { return closed_ || !waiting_.empty(); });
  if (waiting_.empty()) return nullptr;
  NumberedBatch *batch = waiting_.front();
  waiting_.pop_front();
  return batch;
}
