// Parsing the lines of a flow table, shared by the file loader and the
// loader of text in memory. Internal to src/flow.
#ifndef MARVOT_FLOW_FLOW_TEXT_H_
#define MARVOT_FLOW_FLOW_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/network.h"
#include "base/bits.h"

// Parses one data line into its four fields: ids modulo 2^id_width, level
// and code modulo 2^32. Returns the number of non-empty fields found, at
// most 4; 0 also for a line of white space.
int parse_record_line(const char *text, size_t size, int id_width, int64_t &from, int64_t &to,
                      int32_t &level, int32_t &code);

// The number of line feeds in the text.
size_t count_lines(const char *text, size_t size);

// Where parsed records go: column k is record k.
struct RecordColumns {
  int64_t *from_id;
  int64_t *to_id;
  int32_t *branch_level;
  int32_t *flow_code;
  int64_t *record_lines;  // nullptr when the records' lines are not kept
  bool skipped_lines;     // whether the skipped lines' numbers are kept
};

// What one piece held besides its records.
struct PieceResult {
  int64_t records = 0;
  int64_t skipped = 0;
  std::vector<int64_t> skipped_lines;
};

// Parses the whole lines of text[0, size), whose first line is file line
// `first_line` (line 1, the header, is passed over), into `out` from column
// `at` on. A last line without a line feed is a line.
void parse_piece(const char *text, size_t size, int64_t first_line, int id_width,
                 RecordColumns out, int64_t at, PieceResult &result);

#endif  // MARVOT_FLOW_FLOW_TEXT_H_
