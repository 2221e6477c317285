// A table read whole as text, for the commands that read national-size
// tables: in large reads on the threads, then made text in one pass.
#ifndef MARVOT_TOOLS_TEXT_FILE_H_
#define MARVOT_TOOLS_TEXT_FILE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/network.h"

// The text of a file, its storage never filled before it is read into.
struct TextBytes {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
  std::string_view view() const { return {bytes.get(), size}; }
};

// Reads the whole file at `path` into `text`, as text: CR LF as LF, every
// other CR kept, a 0x1A byte ending it, a last line without its line feed
// given one; a regular file of some size is read in pieces on up to
// `workers` threads (0 for worker_count()). Returns kLoaded, or kNotOpened
// / kReadFailed with `error` set to the system's reason. Throws
// std::bad_alloc.
LoadStatus read_text_bytes(const std::string &path, TextBytes &text, int &error, int workers = 0);

#endif  // MARVOT_TOOLS_TEXT_FILE_H_
