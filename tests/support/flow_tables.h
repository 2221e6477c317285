// Flow tables as the tests write them: links, their lines, whole dflow.txt.
#ifndef MARVOT_TESTS_SUPPORT_FLOW_TABLES_H_
#define MARVOT_TESTS_SUPPORT_FLOW_TABLES_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// dflow.txt's header line, CR LF ended.
inline constexpr char kFlowHeader[] = "from_id,to_id,branch_level,flow_code\r\n";

// One link as the tests write it: from, to, branch level, flow code.
struct Link {
  int32_t from;
  int32_t to;
  int32_t level;
  int32_t code;
};

bool operator==(const Link &a, const Link &b);
void PrintTo(const Link &l, std::ostream *os);

// One link line of dflow.txt, CR LF ended: from, to, level, code.
std::string link_line(int64_t from, int64_t to, int32_t level, int32_t code);

// A dflow.txt with its header and one line per link, CR LF line ends.
std::string flow_file(const std::vector<Link> &links);

#endif  // MARVOT_TESTS_SUPPORT_FLOW_TABLES_H_
