// A table read whole as text. Read a line at a time, a table of national
// size takes seconds; read into storage filled first, most of the time
// goes to filling it. So the pieces of the file are read straight into
// room never filled, on the threads, and the line ends made text after.
#include "text_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "toolkit.h"

namespace {

constexpr size_t kPiece = size_t{16} << 20;  // bytes a thread reads at a time
constexpr size_t kLeast = size_t{1} << 20;   // a read of a file whose size is not known

// Room for `size` bytes holding the first `kept` of `text`.
void grow(TextBytes &text, size_t kept, size_t size) {
  std::unique_ptr<char[]> bytes = uninitialized_array<char>(size);
  if (kept > 0) std::memcpy(bytes.get(), text.bytes.get(), kept);
  text.bytes = std::move(bytes);
}

// The file read in order from where it stands, for one whose size is
// unknown (a pipe) or changed while read: false with `error` set when a
// read fails.
bool read_in_order(RawFile file, size_t hint, TextBytes &text, int &error) {
  size_t room = hint + 1, size = 0;
  grow(text, 0, room);
  for (;;) {
    if (room - size < kLeast) grow(text, size, room = std::max(room * 2, size + kLeast));
    const int64_t got = raw_read_some(file, text.bytes.get() + size, room - size, error);
    if (got < 0) return false;
    if (got == 0) break;
    // A 0x1A byte ends the file: nothing after it is read.
    if (const void *stop = std::memchr(text.bytes.get() + size, 0x1A, static_cast<size_t>(got))) {
      size = static_cast<size_t>(static_cast<const char *>(stop) - text.bytes.get());
      break;
    }
    size += static_cast<size_t>(got);
  }
  text.size = size;
  return true;
}

// What one piece of a file read at its place gave.
struct Piece {
  size_t got = 0;
  int error = 0;
  bool failed = false;
  const char *stop = nullptr;  // its first 0x1A byte
  bool has_cr = false;
};

// Reads `size` bytes at `offset` into `at`, again while a read comes short.
void read_piece(RawFile file, char *at, size_t size, size_t offset, Piece &p) {
  const int64_t got = raw_read_full_at(file, at, size, static_cast<int64_t>(offset), p.error);
  if (got < 0) {
    p.failed = true;
    return;
  }
  p.got = static_cast<size_t>(got);
  if (p.got < size) return;
  p.stop = static_cast<const char *>(std::memchr(at, 0x1A, p.got));
  p.has_cr = std::memchr(at, '\r', p.stop != nullptr ? static_cast<size_t>(p.stop - at) : p.got) != nullptr;
}

// Which of the pieces read gave the file as it is: false when one came
// short or the file grew, and the file is to be read in order.
enum class Pieces { kWhole, kChanged, kFailed };

Pieces read_pieces(RawFile file, size_t size, int workers, TextBytes &text, bool &has_cr, int &error) {
  grow(text, 0, size + 1);
  std::vector<Piece> pieces((size + kPiece - 1) / kPiece);
  run_parallel(workers, pieces.size(), [&](size_t k) {
    const size_t offset = k * kPiece;
    read_piece(file, text.bytes.get() + offset, std::min(kPiece, size - offset), offset, pieces[k]);
  });
  text.size = size;
  has_cr = false;
  for (size_t k = 0; k < pieces.size(); ++k) {
    const Piece &p = pieces[k];
    if (p.failed) {
      error = p.error;
      return Pieces::kFailed;
    }
    if (p.got != std::min(kPiece, size - k * kPiece)) return Pieces::kChanged;
    has_cr = has_cr || p.has_cr;
    if (p.stop != nullptr) {
      text.size = static_cast<size_t>(p.stop - text.bytes.get());
      return Pieces::kWhole;
    }
  }
  char more = 0;
  const int64_t beyond = raw_read_at(file, &more, 1, static_cast<int64_t>(size), error);
  if (beyond < 0) return Pieces::kFailed;
  return beyond == 0 ? Pieces::kWhole : Pieces::kChanged;
}

// The bytes made text: CR LF as LF, every other CR kept, and a last line
// without its line feed given one (the room holds one byte more).
void as_text_lines(TextBytes &text, bool has_cr) {
  char *const at = text.bytes.get();
  if (has_cr) {
    size_t kept = 0;
    for (size_t from = 0; from < text.size;) {
      const char *lf = static_cast<const char *>(std::memchr(at + from, '\n', text.size - from));
      const size_t end = lf != nullptr ? static_cast<size_t>(lf - at) : text.size;
      size_t line = end - from;
      if (lf != nullptr && line > 0 && at[end - 1] == '\r') --line;
      std::memmove(at + kept, at + from, line);
      kept += line;
      if (lf != nullptr) at[kept++] = '\n';
      from = end + 1;
    }
    text.size = kept;
  }
  if (text.size > 0 && at[text.size - 1] != '\n') at[text.size++] = '\n';
}

}  // namespace

LoadStatus read_text_bytes(const std::string &path, TextBytes &text, int &error, int workers) {
  text = TextBytes{};
  error = 0;
  RawFile file;
  if ((error = raw_open_read(path, file)) != 0) return LoadStatus::kNotOpened;
  const int64_t hint = raw_size(file);
  if (hint < 0) {
    raw_close(file);
    error = EISDIR;
    return LoadStatus::kNotOpened;
  }
  const size_t size = static_cast<size_t>(hint);
  bool read = false, has_cr = true;
  if (size >= 2 * kPiece) {
    const Pieces pieces = read_pieces(file, size, workers_for(workers), text, has_cr, error);
    read = pieces == Pieces::kWhole;
    if (pieces == Pieces::kFailed) {
      raw_close(file);
      text = TextBytes{};
      return LoadStatus::kReadFailed;
    }
  }
  if (!read && !read_in_order(file, size, text, error)) {
    raw_close(file);
    text = TextBytes{};
    if (error == 0) error = EIO;
    return LoadStatus::kReadFailed;
  }
  raw_close(file);
  // A file read in order is looked at whole for its CRs.
  if (!read) has_cr = std::memchr(text.bytes.get(), '\r', text.size) != nullptr;
  as_text_lines(text, has_cr);
  return LoadStatus::kLoaded;
}

LoadStatus read_text_file(const std::string &path, std::string &text, int &error) {
  TextBytes bytes;
  const LoadStatus status = read_text_bytes(path, bytes, error);
  text.assign(bytes.bytes.get(), bytes.size);
  return status;
}
