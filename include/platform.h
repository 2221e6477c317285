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
#include <type_traits>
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

// Writes a signed integer in decimal.
void writer_put_int(TextWriter &w, int64_t value);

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
  int64_t size_hint = 0;  // the file's size when known, else 0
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

// Asks the system to back a large block, not yet touched, with huge pages:
// the tables of a national network are walked in random order, and small
// pages make most of those steps a TLB miss. A hint only; it may do nothing.
void advise_large(const void *block, size_t bytes);

// Reserves room for `n` elements and gives the hint above for it, before
// the room is touched.
template <class T>
void reserve_large(std::vector<T> &v, size_t n) {
  if (n <= v.capacity()) return;
  v.reserve(n);
  advise_large(v.data(), v.capacity() * sizeof(T));
}

// A value that differs from process to process and cannot be known ahead
// of the process: the seed of the hash tables.
uint32_t process_hash_seed();

// Writes out and flushes every writer still open.
void flush_open_writers();

// For the command-line program: true when standard error is a terminal.
// Not part of the library.
bool stderr_is_terminal();

// For the command-line program: standard output writes bytes as they are,
// a line feed staying one byte on every system. Not part of the library.
void set_stdout_binary();

// Ends the process with `status` after writing out every open writer.
[[noreturn]] void end_process(int status);

// Thrown by end_process in builds that must not leave the process (fuzzing);
// drainnavigation catches it. Other builds never throw it.
struct ProcessEnd {
  int status;
};


// ---- Worker threads

// How many threads a load may use: MARVOT_THREADS when it holds a number
// from 1 up, otherwise the machine's processors, capped where more stop
// helping. 1 means the calling thread alone.
int worker_count();

// A unit of parallel work: task(context, index).
using ParallelTask = void (*)(void *context, size_t index);

// Runs task(context, i) for every i in [0, tasks) on up to `workers`
// threads, the calling thread among them, and returns when every task has
// run and every thread started for it has been joined. A thread that
// cannot be started leaves its share to the others.
void run_tasks(int workers, size_t tasks, ParallelTask task, void *context);

// run_tasks with any callable taking the task's index.
template <class F>
void run_parallel(int workers, size_t tasks, F &&f) {
  if (workers <= 1 || tasks <= 1) {
    for (size_t i = 0; i < tasks; ++i) f(i);
    return;
  }
  run_tasks(workers, tasks,
            [](void *c, size_t i) { (*static_cast<std::remove_reference_t<F> *>(c))(i); },
            &f);
}

// ---- Input read in blocks

// A file open for reading as bytes.
struct InputFile {
  intptr_t handle = -1;   // descriptor (or Windows HANDLE)
  int64_t size = -1;      // bytes, when a regular file; else -1
};

// Opens `path` for reading. Returns false when it cannot be opened or names
// a directory.
bool open_input(const std::string &path, InputFile &file);

// Reads up to `size` bytes at `offset` of a regular file, from any thread.
// Returns the bytes read (0 at the end), or -1 on a read error; a read
// interrupted by a signal is tried again.
int64_t read_input_at(const InputFile &file, char *buffer, size_t size, int64_t offset);

// Reads up to `size` bytes from where the last read ended (pipes and other
// files that cannot be read at an offset). Same returns.
int64_t read_input(const InputFile &file, char *buffer, size_t size);

// Closes the file; a file never opened is ignored.
void close_input(InputFile &file);

// ---- Storage left uninitialized

// Obtains room for `n` elements of a trivial type without touching it, so
// that only the pages the caller writes take memory (large blocks get the
// huge-page hint). Throws std::bad_alloc.
template <class T>
std::unique_ptr<T[]> uninitialized_array(size_t n) {
  std::unique_ptr<T[]> block(new T[n == 0 ? 1 : n]);
  advise_large(block.get(), n * sizeof(T));
  return block;
}

#endif  // MARVOT_INCLUDE_PLATFORM_H_
