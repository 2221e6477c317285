// Files, text-mode streams and the process end: the only code that knows the
// operating system. On every system a line feed written is CR LF on disk; on
// reading, CR LF reads as a line feed and a 0x1A byte ends the file.
#ifndef MARVOT_PLATFORM_PLATFORM_H_
#define MARVOT_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

// ---- Raw files: every byte the library reads or writes passes through
// these, so that a test can make any one operation fail.

// An open file: a descriptor of the system's C library; -1 when closed.
struct RawFile {
  int fd = -1;
};

// Opens `path` for reading. Returns 0, or the system's error code (ENOENT,
// EACCES, EMFILE, ENOMEM, ...). A FIFO with no writer waits here.
int raw_open_read(const std::string &path, RawFile &file);

// Creates `path`, or empties it, for writing. Returns 0 or the error code.
int raw_open_write(const std::string &path, RawFile &file);

// Reads at most `n` bytes, again while a signal interrupts. Returns the
// count, 0 at the end of the file, or -1 with `error` set.
int64_t raw_read_some(RawFile file, char *buffer, size_t n, int &error);

// Reads at most `n` bytes at `offset` without moving the file position.
// Returns as raw_read_some does.
int64_t raw_read_at(RawFile file, char *buffer, size_t n, int64_t offset, int &error);

// Reads `n` bytes at `offset`, again while a read comes short: a short
// read is not the end, only one that gives 0 is. Returns the bytes read
// before the end, or -1 with `error` set.
inline int64_t raw_read_full_at(RawFile file, char *buffer, size_t n, int64_t offset, int &error) {
  size_t have = 0;
  while (have < n) {
    const int64_t got = raw_read_at(file, buffer + have, n - have, offset + static_cast<int64_t>(have), error);
    if (got < 0) return -1;
    if (got == 0) break;
    have += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(have);
}

// Writes all `n` bytes, going on after short and interrupted writes.
// Returns 0 or the error code.
int raw_write_all(RawFile file, const char *bytes, size_t n);

// Writes all `n` bytes at `offset`, as raw_write_all does, without moving
// the file position: writes of several threads to one file at once each go
// to their own place. A pipe or a device refuses it (ESPIPE).
int raw_write_all_at(RawFile file, const char *bytes, size_t n, int64_t offset);

// Closes the file (a closed one is ignored). Returns 0 or the error code;
// the descriptor is released either way.
int raw_close(RawFile &file);

// The size of a regular file; -1 for a folder; 0 when unknown (a pipe).
int64_t raw_size(RawFile file);

// The system's text for an error code.
const char *system_error_text(int error);

// What a path names, through every link: on one system two paths name the
// same file exactly when their identities are equal.
struct FileIdentity {
  uint64_t device = 0;  // the volume serial number on Windows
  uint64_t file = 0;    // the inode, or the file index on Windows
  bool operator==(const FileIdentity &) const = default;
};

// Sets `id` for the file at `path`. Returns false when nothing is there.
bool file_identity(const std::string &path, FileIdentity &id);

// ---- Fault injection for the tests. A production call never arms it.

// The operations that can be made to fail.
enum class FaultOp { kAllocation, kOpen, kRead, kWrite, kFlush, kClose, kThreadStart };
constexpr int kFaultOps = 7;

// From now on counts every operation, and makes the `nth` one (1 = the
// next) of kind `op` fail with `error` (an allocation throws std::bad_alloc
// whatever `error` says).
void arm_fault(FaultOp op, int64_t nth, int error);

// Stops counting. Returns whether the armed operation was reached.
bool disarm_fault();

// Operations of kind `op` counted since arm_fault.
int64_t fault_operations(FaultOp op);

// Called by each operation as it starts: returns 0, or the error code with
// which this one must fail.
int injected_fault(FaultOp op);

// ---- Text streams

struct TextWriter;

// The writers that one call has open, so that the call's process end can
// write them out. Each call keeps its own list in its state: two calls on
// two threads share none, and no list is global.
struct OpenWriters {
  TextWriter *first = nullptr;
};

// A buffered text stream open for writing. Its buffer has a fixed size and is
// written out when full; only an explicit flush, closing, or the process end
// writes out a part of it. Once a write-out fails the writer is failed for
// good: it drops whatever it is given, and `error` tells the first reason.
struct TextWriter {
  RawFile file;
  std::unique_ptr<char[]> buffer;
  size_t used = 0;
  bool failed = false;
  int error = 0;
  OpenWriters *open_list = nullptr;  // the call's list it is on, or none
  TextWriter *prev_open = nullptr;
  TextWriter *next_open = nullptr;
};

// Size of a writer's buffer in bytes.
constexpr size_t kWriterBufferSize = 64 * 1024;

// Creates the file at `path`, or empties it (mode "w"). Returns nullptr when
// it cannot be opened, a directory among them, with `*error` set when given.
// A writer opened with a list is on it until it is finished, and the list
// must outlive it. Throws std::bad_alloc when the buffer cannot be
// obtained, before the file is touched.
TextWriter *open_writer(const std::string &path, int *error = nullptr,
                        OpenWriters *list = nullptr);

// Writes `size` bytes; each line feed becomes CR LF.
void writer_put(TextWriter &w, const char *text, size_t size);

// Writes `size` bytes as they are: text already in its form on disk.
void writer_put_bytes(TextWriter &w, const char *bytes, size_t size);

// Writes a signed integer in decimal.
void writer_put_int(TextWriter &w, int64_t value);

// Writes out what the buffer holds. Returns false once the writer failed.
bool writer_flush(TextWriter &w);

// Writes out, closes and frees the writer. Returns true when every byte it
// was given reached the system and the close succeeded; nullptr gives true.
bool finish_writer(TextWriter *w);

// finish_writer, its result dropped: for paths that already report.
void close_writer(TextWriter *w);

// The identity of the file a writer has open.
bool writer_identity(const TextWriter &w, FileIdentity &id);

struct WriterCloser {
  void operator()(TextWriter *w) const { close_writer(w); }
};

// A text stream open for reading, line by line.
struct TextReader {
  RawFile file;
  std::vector<char> chunk;  // bytes read and not yet handed out
  size_t pos = 0;
  size_t end = 0;
  bool at_end = false;  // end of file, a 0x1A byte, or a read error met
  bool failed = false;  // a read error ended the stream
  int error = 0;        // the system's reason when failed
  int64_t size_hint = 0;  // the file's size when known, else 0
  std::vector<char> line;  // a line that spans chunks is assembled here
};

// Opens `path` for reading. Returns nullptr when it cannot be opened or names
// a directory, with `*error` set when given (EISDIR for a directory).
TextReader *open_reader(const std::string &path, int *error = nullptr);

// Closes and frees the reader; nullptr is ignored. Every byte wanted has
// been read by then, so what closing reports does not matter.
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
// line cut off by a read error is not returned, and r.failed tells it.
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

// A value that differs from draw to draw and cannot be known ahead: the
// seed of a hash table, drawn once for each table built.
uint32_t draw_hash_seed();

// Writes out and flushes every writer still on `writers`.
void flush_open_writers(OpenWriters &writers);

// Ends the process with `status` after writing out every writer on the
// call's `writers`.
[[noreturn]] void end_process(int status, OpenWriters &writers);

// Thrown by end_process in builds that must not leave the process (fuzzing);
// drainnavigation catches it. Other builds never throw it.
struct ProcessEnd {
  int status;
};


// ---- Worker threads

// How many threads a load may use: MARVOT_THREADS when it holds a number
// from 1 up, otherwise the machine's processors, capped where more stop
// helping. 1 means the calling thread alone. It reads the environment:
// a call, a command or a network asks once and carries the count.
int worker_count();

// The threads for an asked count: `asked` itself up to the cap of
// worker_count, the cap above it, and worker_count() for 0 or less.
int workers_for(int asked);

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

// A crew of worker threads that one thread leads through many rounds of
// tasks, such as the stages of one load: its threads start at the first
// round that wants them and wait parked between rounds, so that a stage
// costs a wake, not the start and join of every thread. The crew never
// outlives its object: the destructor joins every thread it started. Only
// the thread that made it leads it; a round asked for while one runs (from
// one of its tasks) runs as run_tasks does.
class WorkerCrew {
 public:
  // A crew of up to `workers` threads, the leading thread among them; none
  // is started yet.
  explicit WorkerCrew(int workers);
  // Joins every thread the crew started.
  ~WorkerCrew();
  WorkerCrew(const WorkerCrew &) = delete;
  WorkerCrew &operator=(const WorkerCrew &) = delete;

  // Joins every thread the crew started, before the process ends with it
  // still in scope; a later round starts them again.
  void disband();

  // The threads the crew may use, the leader among them: at least 1.
  int workers() const { return workers_; }

  // run_tasks on the crew's threads, at most `most` of them when `most` is
  // from 1 up: returns when every task has run, with the same failures
  // raised. A thread that cannot be started leaves its share to the others.
  void run(size_t tasks, ParallelTask task, void *context, int most = 0);

  // What the leader and its threads share; defined beside run.
  struct State;

 private:
  int workers_;
  State *state_ = nullptr;  // made at the first round that wants a thread
};

// run_parallel on a crew's threads.
template <class F>
void run_parallel(WorkerCrew &crew, size_t tasks, F &&f) {
  if (crew.workers() <= 1 || tasks <= 1) {
    for (size_t i = 0; i < tasks; ++i) f(i);
    return;
  }
  crew.run(tasks,
           [](void *c, size_t i) { (*static_cast<std::remove_reference_t<F> *>(c))(i); },
           &f);
}

struct SystemGate;

// A lock with one condition, for the threads of one round that hand work
// to each other; the standard library's mutex is missing from some of the
// toolchains the library is built with.
class ThreadGate {
 public:
  // Throws std::bad_alloc when the system has no lock to give.
  ThreadGate();
  ~ThreadGate();
  ThreadGate(const ThreadGate &) = delete;
  ThreadGate &operator=(const ThreadGate &) = delete;

  void lock();
  void unlock();
  // With the lock held: gives it up until woken, then takes it again. May
  // return without a wake: the caller checks what it waits for.
  void wait();
  // Wakes every thread waiting on the gate.
  void wake_all();

 private:
  SystemGate *gate_;
};

// Holds a gate's lock for its scope, given back early by release() and
// taken again by retake(); given back at the end of the scope when held.
class GateHold {
 public:
  explicit GateHold(ThreadGate &gate) : gate_(gate) { gate_.lock(); }
  ~GateHold() {
    if (held_) gate_.unlock();
  }
  GateHold(const GateHold &) = delete;
  GateHold &operator=(const GateHold &) = delete;
  void release() {
    gate_.unlock();
    held_ = false;
  }
  void retake() {
    gate_.lock();
    held_ = true;
  }

 private:
  ThreadGate &gate_;
  bool held_ = true;
};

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

#endif  // MARVOT_PLATFORM_PLATFORM_H_
