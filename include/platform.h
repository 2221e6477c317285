// Text-mode file streams and the process end: the only code that knows the
// operating system. On every system a line feed written is CR LF on disk; on
// reading, CR LF reads as a line feed and a 0x1A byte ends the file.
#ifndef MARVOT_INCLUDE_PLATFORM_H_
#define MARVOT_INCLUDE_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// A buffered text stream open for writing. Its buffer has a fixed size and is
// written out when full; only an explicit flush, closing, or the process end
// writes out a part of it.
struct TextWriter {
  std::FILE *file = nullptr;
  std::unique_ptr<char[]> buffer;
  size_t used = 0;
  TextWriter *prev_open = nullptr;  // every open writer is on one list, so
  TextWriter *next_open = nullptr;  // that the process end can flush it
};

// Size of a writer's buffer in bytes.
constexpr size_t kWriterBufferSize = 64 * 1024;

// Creates the file at `path`, or empties it (mode "w"). Returns nullptr when
// it cannot be opened, a directory among them. Throws std::bad_alloc when the
// buffer cannot be obtained, before the file is touched.
TextWriter *open_writer(const std::string &path);

// Writes `size` bytes; each line feed becomes CR LF.
void writer_put(TextWriter &w, const char *text, size_t size);

// Writes a 32-bit signed integer in decimal.
void writer_put_int(TextWriter &w, int32_t value);

// Writes out what the buffer holds and flushes the file.
void writer_flush(TextWriter &w);

// Flushes, closes and frees the writer; nullptr is ignored.
void close_writer(TextWriter *w);

struct WriterCloser {
  void operator()(TextWriter *w) const { close_writer(w); }
};

// A text stream open for reading, line by line.
struct TextReader {
  std::FILE *file = nullptr;
  std::vector<char> chunk;  // bytes read and not yet handed out
  size_t pos = 0;
  size_t end = 0;
  bool at_end = false;  // end of file, a 0x1A byte, or a read error met
  bool failed = false;  // a read error ended the stream
  std::vector<char> line;  // a line that spans chunks is assembled here
};

// Opens `path` for reading. Returns nullptr when it cannot be opened or names
// a directory.
TextReader *open_reader(const std::string &path);

// Closes and frees the reader; nullptr is ignored.
void close_reader(TextReader *r);

struct ReaderCloser {
  void operator()(TextReader *r) const { close_reader(r); }
};
using ReaderPtr = std::unique_ptr<TextReader, ReaderCloser>;

// A line handed out by read_line: valid until the next read_line.
struct LineView {
  const char *text;
  size_t size;  // without the line feed; a CR before it is dropped too
};

// Reads the next line of any length: up to its line feed, or the end of the
// file for a last line without one. Returns false when no line is left; a
// line cut off by a read error is not returned.
bool read_line(TextReader &r, LineView &line);

// Writes out and flushes every writer still open.
void flush_open_writers();

// Ends the process with `status` after writing out every open writer.
[[noreturn]] void end_process(int status);

// Thrown by end_process in builds that must not leave the process (fuzzing);
// drainnavigation catches it. Other builds never throw it.
struct ProcessEnd {
  int status;
};

#endif  // MARVOT_INCLUDE_PLATFORM_H_
