// A command's output: standard output as the rows come, or a file that
// replaces the old one only once whole, and never one of the inputs.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/console.h"
#include "toolkit.h"

bool output_names_an_input(const char *command, const std::string &out,
                           const std::vector<NamedInput> &inputs) {
  FileIdentity written;
  // An output that is not there yet can be no input.
  if (out.empty() || !file_identity(out, written)) return false;
  for (const NamedInput &input : inputs) {
    FileIdentity read;
    if (!file_identity(input.path, read) || !(read == written)) continue;
    trouble(command, "--out " + out + " names " + input.role + " " + input.path);
    return true;
  }
  return false;
}

CommandOutput::~CommandOutput() {
  if (open_ && to_file_) abandon_replacement(file_);
}

int CommandOutput::open(const std::string &path) {
  to_file_ = !path.empty();
  if (!to_file_) {
    set_stdout_binary();
    // What went to stdio before (nothing, as the commands are written)
    // stays ahead of the rows.
    std::fflush(stdout);
    open_ = true;
    return 0;
  }
  const int e = begin_replacement(path, file_);
  open_ = e == 0;
  return e;
}

void CommandOutput::write(const char *bytes, size_t n) {
  if (error_ != 0 || n == 0) return;
  RawFile out = to_file_ ? file_.file : RawFile{1};
  error_ = raw_write_all(out, bytes, n);
}

int CommandOutput::finish() {
  if (!open_) return error_;
  open_ = false;
  if (!to_file_) return error_;
  if (error_ != 0) {
    abandon_replacement(file_);
    return error_;
  }
  return error_ = commit_replacement(file_);
}

namespace {

// The bytes of a file read whole, as text reads them: CR LF as LF, every
// other CR kept, a last line without its line feed given one.
void as_text_lines(std::string &text) {
  if (std::memchr(text.data(), '\r', text.size()) != nullptr) {
    char *const at = text.data();
    const size_t size = text.size();
    size_t kept = 0;
    for (size_t from = 0; from < size;) {
      const char *lf = static_cast<const char *>(std::memchr(at + from, '\n', size - from));
      const size_t end = lf != nullptr ? static_cast<size_t>(lf - at) : size;
      size_t line = end - from;
      if (lf != nullptr && line > 0 && at[end - 1] == '\r') --line;
      std::memmove(at + kept, at + from, line);
      kept += line;
      if (lf != nullptr) at[kept++] = '\n';
      from = end + 1;
    }
    text.resize(kept);
  }
  if (!text.empty() && text.back() != '\n') text += '\n';
}

}  // namespace

LoadStatus read_text_file(const std::string &path, std::string &text, int &error) {
  text.clear();
  error = 0;
  // The file in large reads, then its lines made text in one pass: a line
  // at a time, a table of national size takes seconds.
  RawFile file;
  if ((error = raw_open_read(path, file)) != 0) return LoadStatus::kNotOpened;
  const int64_t hint = raw_size(file);
  if (hint < 0) {
    raw_close(file);
    error = EISDIR;
    return LoadStatus::kNotOpened;
  }
  constexpr size_t kLeast = size_t{1} << 20;
  size_t size = 0;
  for (;;) {
    // Room for what the size says is left, and one byte to see the end.
    const size_t want = std::max(kLeast, static_cast<size_t>(hint) + 1 - std::min(size, static_cast<size_t>(hint)));
    text.resize(size + want);
    const int64_t got = raw_read_some(file, text.data() + size, want, error);
    if (got < 0) {
      raw_close(file);
      text.clear();
      if (error == 0) error = EIO;
      return LoadStatus::kReadFailed;
    }
    const char *stop = static_cast<const char *>(std::memchr(text.data() + size, 0x1A, static_cast<size_t>(got)));
    if (stop != nullptr) {
      size = static_cast<size_t>(stop - text.data());  // a 0x1A byte ends the file
      break;
    }
    size += static_cast<size_t>(got);
    if (got == 0) break;
  }
  raw_close(file);
  text.resize(size);
  as_text_lines(text);
  return LoadStatus::kLoaded;
}

int CommandOutput::finish_for(const char *command, const std::string &path) {
  const int reason = finish();
  if (reason == 0) return 0;
  return trouble(command, "cannot write " + (path.empty() ? std::string("standard output") : path) + ": " +
                              system_error_text(reason));
}
