// The request string: its six fields, its check codes and the paths formed
// from it.
#include "entry/entry.h"

bool split_request(std::string_view text, Request &request) {
  std::string_view *fields[] = {&request.checks,    &request.reach,
                                &request.cu,        &request.view_name,
                                &request.data_path, &request.message_dir};
  size_t found = 0;
  size_t pos = 0;
  while (found < 6) {
    // A run of backticks is one separator; an empty field does not count.
    pos = text.find_first_not_of('`', pos);
    if (pos == std::string_view::npos) break;
    size_t stop = text.find('`', pos);
    if (stop == std::string_view::npos) stop = text.size();
    *fields[found++] = text.substr(pos, stop - pos);
    pos = stop;
  }
  return found == 6;
}

CheckFlags parse_checks(std::string_view checks) { return flags_of_walks(walks_named_in(checks)); }

std::string message_path(const Request &request) {
  std::string path(request.message_dir);
  path += request.cu;
  path += ".out";
  return path;
}

// Always the message directory and the ViewName: cutting the message path
// at the CU would send the files elsewhere whenever the CU also occurs in
// the directory's name.
std::string data_prefix(const Request &request) {
  std::string prefix(request.message_dir);
  prefix += request.view_name;
  return prefix;
}
