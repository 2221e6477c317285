// Text-mode input read line by line: CR LF reads as a line feed, any other
// CR is kept, and a 0x1A byte ends the file where it stands.
#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr size_t kChunkSize = 1 << 20;

// Reads the next chunk; at the end, on a 0x1A byte or on an error the stream
// is at its end.
void refill(TextReader &r) {
  int error = 0;
  const int64_t got = raw_read_some(r.file, r.chunk.data(), kChunkSize, error);
  size_t n = got > 0 ? static_cast<size_t>(got) : 0;
  if (got <= 0) {
    r.at_end = true;
    r.failed = got < 0;
    r.error = error;
  }
  if (const void *eof = std::memchr(r.chunk.data(), 0x1A, n)) {
    n = static_cast<size_t>(static_cast<const char *>(eof) - r.chunk.data());
    r.at_end = true;
  }
  r.pos = 0;
  r.end = n;
}

void drop_cr(LineView &line) {
  if (line.size > 0 && line.text[line.size - 1] == '\r') --line.size;
}

}  // namespace

TextReader *open_reader(const std::string &path, int *error) {
  auto r = std::make_unique<TextReader>();
  r->chunk.resize(kChunkSize);
  int e = raw_open_read(path, r->file);
  if (e == 0) {
    r->size_hint = raw_size(r->file);
    if (r->size_hint < 0) {
      raw_close(r->file);
      e = EISDIR;
    }
  }
  if (error != nullptr) *error = e;
  return e == 0 ? r.release() : nullptr;
}

void close_reader(TextReader *r) {
  if (r == nullptr) return;
  raw_close(r->file);
  delete r;
}

bool read_line(TextReader &r, LineView &line) {
  bool assembling = false;
  r.line.clear();
  for (;;) {
    if (r.pos < r.end) {
      const char *from = r.chunk.data() + r.pos;
      size_t left = r.end - r.pos;
      const char *lf = static_cast<const char *>(std::memchr(from, '\n', left));
      if (lf != nullptr) {
        size_t size = static_cast<size_t>(lf - from);
        r.pos += size + 1;
        if (assembling) {
          r.line.insert(r.line.end(), from, lf);
          line = {r.line.data(), r.line.size()};
        } else {
          line = {from, size};
        }
        drop_cr(line);
        return true;
      }
      r.line.insert(r.line.end(), from, from + left);
      assembling = true;
      r.pos = r.end;
    }
    if (r.at_end) {
      // A last line without a line feed is a line; one cut off by a read
      // error is not.
      if (!assembling || r.failed) return false;
      line = {r.line.data(), r.line.size()};
      return true;
    }
    refill(r);
  }
}
