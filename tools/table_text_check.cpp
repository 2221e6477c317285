// The check's reading of a flow table's text: what the loading rules pass
// over without a word. Line 1 is skipped whatever it holds, and numbers
// beyond the width of their field wrap; both are told here with their lines.
#include <cstring>

#include "base/bits.h"
#include "toolkit.h"

namespace {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A first field that begins, after blanks and a sign, with a digit: the line
// would load as a link if it were not line 1.
bool reads_as_link(const char *p, const char *end) {
  FlowRecord record{};
  if (parse_flow_line(p, static_cast<size_t>(end - p), record) < 4) return false;
  while (p < end && (*p == ',' || is_blank_char(*p))) ++p;
  if (p < end && (*p == '+' || *p == '-')) ++p;
  return p < end && is_digit(*p);
}

// What a number of the field loads as: the line read by the loading rules.
int64_t loaded_value(const char *line, const char *end, int field, int id_width) {
  FlowRecord record{};
  parse_flow_line(line, static_cast<size_t>(end - line), record, id_width);
  switch (field) {
    case 1: return record.from_id;
    case 2: return record.to_id;
    case 3: return record.branch_level;
    default: return record.flow_code;
  }
}

// Walks the line's first four fields as parse_flow_line splits them and
// notes each number whose magnitude passes the signed range of its field.
void scan_fields(const char *line, const char *end, int64_t number, CheckReport &report) {
  const char *p = line;
  for (int field = 1; field <= 4; ++field) {
    while (p < end && *p == ',') ++p;
    if (p == end) return;
    while (p < end && is_blank_char(*p)) ++p;
    const char *sign = p;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-')) ++p;
    while (p < end && *p == '0') ++p;  // leading zeros change nothing
    const char *digits = p;
    // A magnitude that one more digit would take past 2^63, beyond every
    // range, is held at the most there is, so it cannot overflow.
    constexpr uint64_t kGrows = (uint64_t{1} << 63) / 10;
    uint64_t magnitude = 0;
    for (; p < end && is_digit(*p); ++p)
      magnitude = magnitude <= kGrows ? magnitude * 10 + static_cast<uint64_t>(*p - '0')
                                      : ~uint64_t{0};
    const int bits = field <= 2 ? report.id_width : 32;
    const uint64_t half = uint64_t{1} << (bits - 1);
    const uint64_t limit = negative ? half : half - 1;
    if (p > digits && magnitude > limit) {
      if (report.out_of_range.size() < kOutOfRangeShown)
        report.out_of_range.push_back({number, field, bits,
                                       std::string(sign, static_cast<size_t>(p - sign)),
                                       loaded_value(line, end, field, report.id_width)});
      ++report.out_of_range_count;
    }
    while (p < end && *p != ',') ++p;
  }
}

}  // namespace

void scan_table_text(const char *text, size_t size, CheckReport &report) {
  // A 0x1A byte ends the table as it ends the load.
  if (const void *mark = std::memchr(text, 0x1A, size))
    size = static_cast<size_t>(static_cast<const char *>(mark) - text);
  const char *p = text;
  const char *const end_of_text = text + size;
  int64_t number = 0;
  while (p < end_of_text) {
    const char *lf = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end_of_text - p)));
    const char *end = lf != nullptr ? lf : end_of_text;
    // A CR before the line feed is part of the line end; a lone CR is not.
    const char *line_end = lf != nullptr && end > p && end[-1] == '\r' ? end - 1 : end;
    if (++number == 1) report.header_reads_as_link = reads_as_link(p, line_end);
    else scan_fields(p, line_end, number, report);
    p = lf != nullptr ? lf + 1 : end_of_text;
  }
}
