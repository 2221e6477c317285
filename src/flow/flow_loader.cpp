// The flow table loader: the file is read in windows of large blocks
// (positioned reads by several threads for a regular file, plain reads for
// a pipe), each window cut at line ends into pieces that the threads parse.
// The window bounds what is held of the file, whatever its size.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "base/bits.h"
#include "flow/flow_text.h"
#include "core/network.h"

namespace {

constexpr size_t kWindowBytes = size_t{64} << 20;
constexpr size_t kBlockBytes = size_t{4} << 20;
constexpr size_t kPieceBytes = size_t{1} << 20;

// The shortest line that holds a record, "1,2,0,7" and its line feed: the
// file's size over it bounds the records. The room is reserved from the
// lines of the first window, in proportion to the file's size, so that a
// large table is not copied as its room grows, and no file asks for room
// far beyond what its records need; a reservation that fails is only a
// hint missed.
constexpr int64_t kShortestRecordLine = 8;

template <class T>
void grow_column(std::unique_ptr<T[]> &column, int64_t used, int64_t room) {
  std::unique_ptr<T[]> bigger = uninitialized_array<T>(static_cast<size_t>(room));
  if (used > 0) std::memcpy(bigger.get(), column.get(), static_cast<size_t>(used) * sizeof(T));
  column = std::move(bigger);
}

// The records as they are parsed, with room that grows ahead of them.
class RecordSink {
 public:
  RecordSink(const LoadOptions &options, FlowRecords &records, LoadStats &stats)
      : options_(options), records_(records), stats_(stats) {
    records_ = FlowRecords{};
    stats_.skipped_lines.clear();
    stats_.record_lines.clear();
  }

  // The size of the file, when known: the first window's lines then tell
  // how many the file holds.
  void size_hint(int64_t file_size) { file_size_ = file_size; }

  // Parses the whole lines of text[0, size) with the crew's threads;
  // `last` when no window follows.
  void parse(const char *text, size_t size, WorkerCrew &crew, bool last) {
    if (size == 0) return;
    std::vector<size_t> cuts = cut_pieces(text, size, crew);
    const size_t pieces = cuts.size() - 1;
    std::vector<int64_t> lines(pieces + 1, 0);
    run_parallel(crew, pieces, [&](size_t i) {
      lines[i + 1] = static_cast<int64_t>(count_lines(text + cuts[i], cuts[i + 1] - cuts[i]));
    });
    for (size_t i = 0; i < pieces; ++i) lines[i + 1] += lines[i];
    // A last line without a line feed is one more.
    const int64_t most = lines[pieces] + 1;
    if (!last && file_size_ > 0) reserve_for_file(lines[pieces], size);
    ensure(records_.count + most);
    std::vector<PieceResult> results(pieces);
    const RecordColumns columns = this->columns();
    run_parallel(crew, pieces, [&](size_t i) {
      parse_piece(text + cuts[i], cuts[i + 1] - cuts[i], lines_before_ + lines[i] + 1,
                  options_.id_width, columns, records_.count + lines[i], results[i]);
    });
    // Each piece wrote from the first column it could need; lines that held
    // no record leave gaps, closed here in load order.
    int64_t at = records_.count;
    for (size_t i = 0; i < pieces; ++i) {
      const int64_t from = records_.count + lines[i];
      if (from != at) move_columns(from, at, results[i].records);
      at += results[i].records;
      add_skipped(results[i]);
    }
    records_.count = at;
    lines_before_ += lines[pieces];
  }

 private:
  RecordColumns columns() const {
    return {records_.from_id.get(), records_.to_id.get(), records_.branch_level.get(),
            records_.flow_code.get(), options_.keep_line_numbers ? record_lines_.get() : nullptr,
            options_.keep_line_numbers || options_.keep_skipped_lines};
  }

  // Room for the lines of the whole file, at the density of these; once.
  void reserve_for_file(int64_t lines, size_t bytes) {
    const int64_t size = file_size_;
    file_size_ = 0;
    const double density = static_cast<double>(lines) / static_cast<double>(bytes);
    const int64_t expected = static_cast<int64_t>(density * static_cast<double>(size) * 1.02) + 1024;
    try {
      ensure(std::min(expected, size / kShortestRecordLine + 1));
    } catch (const std::bad_alloc &) {
      // A hint only: the room then grows from what the records need.
    }
  }

  void ensure(int64_t needed) {
    if (needed <= room_) return;
    const int64_t room = std::max(needed, room_ * 2);
    grow_column(records_.from_id, records_.count, room);
    grow_column(records_.to_id, records_.count, room);
    grow_column(records_.branch_level, records_.count, room);
    grow_column(records_.flow_code, records_.count, room);
    if (options_.keep_line_numbers) grow_column(record_lines_, records_.count, room);
    room_ = room;
  }

  void move_columns(int64_t from_column, int64_t to_column, int64_t n) {
    const size_t count = static_cast<size_t>(n);
    const size_t from = static_cast<size_t>(from_column), to = static_cast<size_t>(to_column);
    std::memmove(&records_.from_id[to], &records_.from_id[from], count * sizeof(int64_t));
    std::memmove(&records_.to_id[to], &records_.to_id[from], count * sizeof(int64_t));
    std::memmove(&records_.branch_level[to], &records_.branch_level[from], count * sizeof(int32_t));
    std::memmove(&records_.flow_code[to], &records_.flow_code[from], count * sizeof(int32_t));
    if (options_.keep_line_numbers)
      std::memmove(&record_lines_[to], &record_lines_[from], count * sizeof(int64_t));
  }

  void add_skipped(const PieceResult &piece) {
    // The count stops where the message's 32-bit number does.
    const int64_t total = static_cast<int64_t>(stats_.skipped) + piece.skipped;
    stats_.skipped = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    stats_.skipped_lines.insert(stats_.skipped_lines.end(), piece.skipped_lines.begin(),
                                piece.skipped_lines.end());
  }

  // Piece boundaries: about kPieceBytes each, every one just past a line
  // feed, so that no line is cut.
  static std::vector<size_t> cut_pieces(const char *text, size_t size, WorkerCrew &crew) {
    std::vector<size_t> cuts{0};
    if (crew.workers() > 1) {
      const size_t wanted = std::max<size_t>(size / kPieceBytes, static_cast<size_t>(crew.workers()));
      const size_t step = std::max<size_t>(size / wanted, 1);
      for (size_t at = step; at < size; at += step) {
        if (at <= cuts.back()) continue;
        const void *lf = std::memchr(text + at, '\n', size - at);
        if (lf == nullptr) break;
        const size_t cut = static_cast<size_t>(static_cast<const char *>(lf) - text) + 1;
        if (cut < size) cuts.push_back(cut);
        at = cut;
      }
    }
    cuts.push_back(size);
    return cuts;
  }

 public:
  // Ends the load: the line numbers are handed over, and the records are
  // cut where indexes would no longer fit in 32 bits.
  void finish() {
    if (records_.count > INT32_MAX) records_.count = INT32_MAX;
    if (options_.keep_line_numbers && records_.count > 0)
      stats_.record_lines.assign(record_lines_.get(), record_lines_.get() + records_.count);
    record_lines_.reset();
  }

 private:
  const LoadOptions &options_;
  FlowRecords &records_;
  LoadStats &stats_;
  std::unique_ptr<int64_t[]> record_lines_;
  int64_t room_ = 0;
  int64_t lines_before_ = 0;  // lines of the windows already parsed
  int64_t file_size_ = 0;     // until the room for the whole file is reserved
};

// Fills buffer[0, size) from `offset` on: positioned reads of blocks by the
// threads for a regular file (`regular`), plain reads otherwise. Returns the
// bytes read before the end of the file, or -1 with `error` set when a read
// failed. Only a read that gives 0 is the end: a short one is not.
int64_t read_window(RawFile file, bool regular, char *buffer, size_t size, int64_t offset,
                    WorkerCrew &crew, int &error) {
  if (!regular) {
    size_t got = 0;
    while (got < size) {
      const int64_t n = raw_read_some(file, buffer + got, size - got, error);
      if (n < 0) return -1;
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(got);
  }
  const size_t blocks = (size + kBlockBytes - 1) / kBlockBytes;
  std::vector<int64_t> got(blocks, 0);
  std::vector<int> errors(blocks, 0);
  run_parallel(crew, blocks, [&](size_t b) {
    const size_t start = b * kBlockBytes;
    got[b] = raw_read_full_at(file, buffer + start, std::min(kBlockBytes, size - start),
                              offset + static_cast<int64_t>(start), errors[b]);
  });
  int64_t total = 0;
  for (size_t b = 0; b < blocks; ++b) {
    if (got[b] < 0) {
      error = errors[b];
      return -1;
    }
    total += got[b];
    if (static_cast<size_t>(got[b]) < std::min(kBlockBytes, size - b * kBlockBytes)) break;
  }
  return total;
}

// The first 0x1A byte of text[0, size), searched by the threads; size when
// there is none.
size_t find_end_mark(const char *text, size_t size, WorkerCrew &crew) {
  const size_t blocks = (size + kBlockBytes - 1) / kBlockBytes;
  std::vector<size_t> found(blocks, size);
  run_parallel(crew, blocks, [&](size_t b) {
    const size_t start = b * kBlockBytes;
    const void *mark = std::memchr(text + start, 0x1A, std::min(kBlockBytes, size - start));
    if (mark != nullptr) found[b] = static_cast<size_t>(static_cast<const char *>(mark) - text);
  });
  return blocks == 0 ? size : *std::min_element(found.begin(), found.end());
}

struct InputCloser {
  RawFile &file;
  ~InputCloser() { raw_close(file); }
};

}  // namespace

void parse_flow_text(const char *text, size_t size, const LoadOptions &options,
                     FlowRecords &records, LoadStats &stats) {
  RecordSink sink(options, records, stats);
  WorkerCrew own(options.workers);
  WorkerCrew &crew = options.crew != nullptr ? *options.crew : own;
  size = find_end_mark(text, size, crew);
  sink.parse(text, size, crew, true);
  sink.finish();
}

LoadStatus load_flow_records(const std::string &path, const LoadOptions &options,
                             FlowRecords &records, LoadStats &stats) {
  RawFile file;
  if ((stats.error = raw_open_read(path, file)) != 0) return LoadStatus::kNotOpened;
  InputCloser closer{file};
  // A folder opens on some systems but is no table; a size of 0 may be a
  // pipe, read in order.
  const int64_t size = raw_size(file);
  if (size < 0) return LoadStatus::kNotOpened;
  const bool regular = size > 0;
  WorkerCrew own(options.workers);
  WorkerCrew &crew = options.crew != nullptr ? *options.crew : own;
  RecordSink sink(options, records, stats);
  sink.size_hint(size);

  // The window holds the carried start of a line cut by the last window,
  // then what this read brings. It grows only for a line longer than it.
  // A window holds what the threads parse at once: four blocks each, so
  // that one thread does not touch fresh memory for a large window.
  const size_t most = options.window_bytes > 0
                          ? options.window_bytes
                          : std::min(kWindowBytes, static_cast<size_t>(crew.workers()) * 4 * kBlockBytes);
  size_t capacity = most;
  if (regular) capacity = static_cast<size_t>(std::min<int64_t>(size + 4096, static_cast<int64_t>(most)));
  std::unique_ptr<char[]> window;
  try {
    window = uninitialized_array<char>(capacity);
  } catch (const std::bad_alloc &) {
    // Room for a large window is a wish: a small one reads the same file.
    capacity = std::min<size_t>(capacity, size_t{1} << 20);
    window = uninitialized_array<char>(capacity);
  }
  size_t carried = 0;
  int64_t offset = 0;
  for (;;) {
    const auto read_begin = std::chrono::steady_clock::now();
    const int64_t got =
        read_window(file, regular, window.get() + carried, capacity - carried, offset, crew, stats.error);
    stats.read_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - read_begin).count();
    if (got < 0) return LoadStatus::kReadFailed;
    offset += got;
    size_t held = carried + static_cast<size_t>(got);
    bool at_end = static_cast<size_t>(got) < capacity - carried;
    const size_t mark = find_end_mark(window.get() + carried, static_cast<size_t>(got), crew);
    if (mark < static_cast<size_t>(got)) {
      held = carried + mark;
      at_end = true;
    }
    if (at_end) {
      sink.parse(window.get(), held, crew, true);
      break;
    }
    // Whole lines now; the cut line waits for the next window.
    const char *text = window.get();
    size_t whole = held;
    while (whole > 0 && text[whole - 1] != '\n') --whole;
    if (whole == 0) {
      // One line fills the window: make room for the rest of it.
      grow_column(window, static_cast<int64_t>(held), static_cast<int64_t>(capacity * 2));
      capacity *= 2;
      carried = held;
      continue;
    }
    sink.parse(text, whole, crew, false);
    carried = held - whole;
    std::memmove(window.get(), window.get() + whole, carried);
  }
  sink.finish();
  return LoadStatus::kLoaded;
}
