/*
 * Moves whole files between disk and memory in binary, so that CR LF bytes reach the tests
 * untouched. tree_of flattens a folder into a sorted map, reading its files through read_file, so
 * two states of a folder can be compared with ==.
 */
#include "files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

const char kFolder[] = "<folder>";

bool write_file(const std::string &path, std::string_view bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the last buffered bytes, so a failure there still shows in the return value.
  out.close();
  return !out.fail();
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool file_exists(const std::string &path) { return fs::exists(path); }

std::string crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool ends_with(const std::string &text, const std::string &end) {
  // The size test must come first: the subtraction would wrap for a text shorter than `end`.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

Tree tree_of(const std::string &root) {
  Tree tree;
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    if (e.is_directory()) {
      tree[name] = kFolder;
    } else if (e.file_size() > (uintmax_t{1} << 30)) {
      // A huge (sparse) file is known by its size; its bytes are not read.
      tree[name] = "<file of " + std::to_string(e.file_size()) + " bytes>";
    } else {
      tree[name] = read_file(e.path().string());
    }
  }
  return tree;
}
