// A command's output: standard output as the rows come, or a file that
// replaces the old one only once whole, and never one of the inputs.
#include <cerrno>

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

int CommandOutput::finish_for(const char *command, const std::string &path) {
  const int reason = finish();
  if (reason == 0) return 0;
  return trouble(command, "cannot write " + (path.empty() ? std::string("standard output") : path) + ": " +
                              system_error_text(reason));
}
