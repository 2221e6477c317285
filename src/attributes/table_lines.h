// The lines of a table held whole in memory, taken one at a time.
// Internal to src/attributes.
#ifndef MARVOT_ATTRIBUTES_TABLE_LINES_H_
#define MARVOT_ATTRIBUTES_TABLE_LINES_H_

#include <string_view>

// The first line of `rest`, without its line feed, taken off `rest`.
inline std::string_view take_line(std::string_view &rest) {
  const size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return line;
}

#endif  // MARVOT_ATTRIBUTES_TABLE_LINES_H_
