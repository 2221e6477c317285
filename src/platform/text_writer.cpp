// Buffered text-mode output: a line feed becomes CR LF on disk, the buffer is
// of fixed size, and a call's open writers are on its list for the process
// end. The first write-out that fails makes the writer failed for good, so
// that a file is either whole or known not to be.
#include <cstring>
#include <new>

#include "platform/platform.h"

namespace {

void fail(TextWriter &w, int error) {
  if (!w.failed) w.error = error;
  w.failed = true;
}

void write_out(TextWriter &w) {
  if (w.used > 0 && !w.failed) {
    if (const int e = raw_write_all(w.file, w.buffer.get(), w.used)) fail(w, e);
  }
  w.used = 0;
}

// Copies bytes with no line feed among them.
void put_plain(TextWriter &w, const char *text, size_t size) {
  while (size > 0) {
    if (w.used == kWriterBufferSize) write_out(w);
    size_t room = kWriterBufferSize - w.used;
    size_t n = size < room ? size : room;
    std::memcpy(w.buffer.get() + w.used, text, n);
    w.used += n;
    text += n;
    size -= n;
  }
}

}  // namespace

TextWriter *open_writer(const std::string &path, int *error, OpenWriters *list) {
  auto w = std::make_unique<TextWriter>();
  w->buffer.reset(new char[kWriterBufferSize]);
  // Bytes go out as they are: the line end translation is ours on every system.
  const int e = raw_open_write(path, w->file);
  if (error != nullptr) *error = e;
  if (e != 0) return nullptr;
  if (list != nullptr) {
    w->open_list = list;
    w->next_open = list->first;
    if (list->first != nullptr) list->first->prev_open = w.get();
    list->first = w.get();
  }
  return w.release();
}

void writer_put(TextWriter &w, const char *text, size_t size) {
  const char *end = text + size;
  while (text < end) {
    const char *lf = static_cast<const char *>(std::memchr(text, '\n', static_cast<size_t>(end - text)));
    if (lf == nullptr) {
      put_plain(w, text, static_cast<size_t>(end - text));
      return;
    }
    put_plain(w, text, static_cast<size_t>(lf - text));
    put_plain(w, "\r\n", 2);
    text = lf + 1;
  }
}

void writer_put_bytes(TextWriter &w, const char *bytes, size_t size) {
  if (size < kWriterBufferSize) {
    put_plain(w, bytes, size);
    return;
  }
  // A block as large as the buffer goes out whole, behind what it holds.
  write_out(w);
  if (w.failed) return;
  if (const int e = raw_write_all(w.file, bytes, size)) fail(w, e);
}

void writer_put_int(TextWriter &w, int64_t value) {
  char digits[21];
  char *p = digits + sizeof digits;
  // Work in unsigned arithmetic so that INT64_MIN needs no special case.
  uint64_t magnitude = value < 0 ? 0u - static_cast<uint64_t>(value)
                                 : static_cast<uint64_t>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  put_plain(w, p, static_cast<size_t>(digits + sizeof digits - p));
}

bool writer_flush(TextWriter &w) {
  if (!w.failed) {
    if (const int e = injected_fault(FaultOp::kFlush)) fail(w, e);
  }
  write_out(w);
  return !w.failed;
}

bool finish_writer(TextWriter *w) {
  if (w == nullptr) return true;
  write_out(*w);
  if (const int e = raw_close(w->file)) fail(*w, e);
  const bool whole = !w->failed;
  if (w->prev_open != nullptr) w->prev_open->next_open = w->next_open;
  else if (w->open_list != nullptr) w->open_list->first = w->next_open;
  if (w->next_open != nullptr) w->next_open->prev_open = w->prev_open;
  delete w;
  return whole;
}

void close_writer(TextWriter *w) { finish_writer(w); }

void flush_open_writers(OpenWriters &writers) {
  for (TextWriter *w = writers.first; w != nullptr; w = w->next_open) writer_flush(*w);
}
