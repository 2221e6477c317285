// Text-mode input read line by line: CR LF reads as a line feed, any other
// CR is kept, and a 0x1A byte ends the file where it stands.
#include <cstring>

#include "platform.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <sys/stat.h>
#endif

namespace {

constexpr size_t kChunkSize = 1 << 20;

// The size of an open file, or -1 for a directory (which on Windows cannot
// be opened at all); 0 when unknown.
int64_t file_size(std::FILE *file) {
#if defined(_WIN32)
  return _filelengthi64(_fileno(file));
#else
  struct stat info;
  if (fstat(fileno(file), &info) != 0) return 0;
  if (S_ISDIR(info.st_mode)) return -1;
  return S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : 0;
#endif
}

// Reads the next chunk; at the end, on a 0x1A byte or on an error the stream
// is at its end.
void refill(TextReader &r) {
  size_t n = std::fread(r.chunk.data(), 1, kChunkSize, r.file);
  if (n < kChunkSize) {
    r.at_end = true;
    r.failed = std::ferror(r.file) != 0;
  }
  if (const void *eof = std::memchr(r.chunk.data(), 0x1A, n)) {
    n = static_cast<size_t>(static_cast<const char *>(eof) - r.chunk.data());
    r.at_end = true;
    r.failed = false;
  }
  r.pos = 0;
  r.end = n;
}

void drop_cr(LineView &line) {
  if (line.size > 0 && line.text[line.size - 1] == '\r') --line.size;
}

}  // namespace

TextReader *open_reader(const std::string &path) {
  auto r = std::make_unique<TextReader>();
  r->chunk.resize(kChunkSize);
  r->file = std::fopen(path.c_str(), "rb");
  if (r->file == nullptr) return nullptr;
  r->size_hint = file_size(r->file);
  if (r->size_hint < 0) {
    std::fclose(r->file);
    return nullptr;
  }
  return r.release();
}

void close_reader(TextReader *r) {
  if (r == nullptr) return;
  std::fclose(r->file);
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
