/*
 * Turns links into the text of dflow.txt and lets gtest compare and print them. A printed link
 * shows its code before its level, the reverse of the order on a table line.
 */
#include "flow_tables.h"

bool operator==(const Link &a, const Link &b) {
  return a.from == b.from && a.to == b.to && a.level == b.level && a.code == b.code;
}

void PrintTo(const Link &l, std::ostream *os) {
  *os << l.from << "->" << l.to << " (" << l.code << ", " << l.level << ")";
}

std::string link_line(int64_t from, int64_t to, int32_t level, int32_t code) {
  return std::to_string(from) + "," + std::to_string(to) + "," + std::to_string(level) + "," +
         std::to_string(code) + "\r\n";
}

std::string flow_file(const std::vector<Link> &links) {
  std::string text = kFlowHeader;
  for (const Link &l : links) text += link_line(l.from, l.to, l.level, l.code);
  return text;
}
