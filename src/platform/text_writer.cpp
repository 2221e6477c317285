// Buffered text-mode output: a line feed becomes CR LF on disk, the buffer is
// of fixed size, and every open writer is listed for the process end.
#include <cstring>
#include <new>

#include "platform.h"

namespace {

TextWriter *open_writers = nullptr;  // the list end_process walks

void write_out(TextWriter &w) {
  if (w.used > 0) {
    std::fwrite(w.buffer.get(), 1, w.used, w.file);
    w.used = 0;
  }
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

TextWriter *open_writer(const std::string &path) {
  auto w = std::make_unique<TextWriter>();
  w->buffer.reset(new char[kWriterBufferSize]);
  // Binary mode: the line end translation is ours on every system.
  w->file = std::fopen(path.c_str(), "wb");
  if (w->file == nullptr) return nullptr;
  // Our buffer is the stream's buffer: stdio writes straight through.
  std::setvbuf(w->file, nullptr, _IONBF, 0);
  w->next_open = open_writers;
  if (open_writers != nullptr) open_writers->prev_open = w.get();
  open_writers = w.get();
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

void writer_flush(TextWriter &w) {
  write_out(w);
  std::fflush(w.file);
}

void close_writer(TextWriter *w) {
  if (w == nullptr) return;
  write_out(*w);
  std::fclose(w->file);
  if (w->prev_open != nullptr) w->prev_open->next_open = w->next_open;
  else open_writers = w->next_open;
  if (w->next_open != nullptr) w->next_open->prev_open = w->prev_open;
  delete w;
}

void flush_open_writers() {
  for (TextWriter *w = open_writers; w != nullptr; w = w->next_open) writer_flush(*w);
}
