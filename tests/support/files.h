// Files as the tests lay and read them: whole, in binary, CR LF spelled out.
#ifndef MARVOT_TESTS_SUPPORT_FILES_H_
#define MARVOT_TESTS_SUPPORT_FILES_H_

#include <map>
#include <string>
#include <string_view>

// Writes `bytes` at `path`, creating the folders on the way. Returns false
// when the file could not be written whole.
bool write_file(const std::string &path, std::string_view bytes);

// The bytes of the file at `path`; empty when it cannot be read.
std::string read_file(const std::string &path);

bool file_exists(const std::string &path);

// Each "\n" of `text` as "\r\n": what a text stream puts on disk.
std::string crlf(std::string_view text);

// True when `text` ends with `end`, as a file's last lines are checked.
bool ends_with(const std::string &text, const std::string &end);

// Everything under `root`: relative path to bytes, folders as kFolder,
// files over 1 GB by their size alone.
using Tree = std::map<std::string, std::string>;
Tree tree_of(const std::string &root);
extern const char kFolder[];

#endif  // MARVOT_TESTS_SUPPORT_FILES_H_
