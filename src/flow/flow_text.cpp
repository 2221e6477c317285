// The text of a flow table parsed into records, in pieces by several threads
// at once: each piece is cut at a line end, so no line spans two pieces,
// and the records come out in the load order that one thread gives.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "flow/flow_text.h"

namespace {

constexpr uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Decimal text modulo 2^64: leading white space, one optional sign, then
// digits up to the first other character; no digits give 0. Eight digits
// at a time where eight bytes are at hand, so nothing past `end` is read.
inline uint64_t parse_wide(const char *&text, const char *end) {
  while (text < end && is_blank_char(*text)) ++text;
  bool negative = false;
  if (text < end && (*text == '+' || *text == '-')) {
    negative = *text == '-';
    ++text;
  }
  uint64_t value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    while (end - text >= 8) {
      const uint64_t word = load_word(text);
      const int n = leading_digits(word);
      if (n == 0) break;
      value = value * kPowersOfTen[n] + digits_value(word, n);
      text += n;
      if (n < 8) return negative ? 0 - value : value;
    }
  }
  while (text < end && static_cast<unsigned char>(*text - '0') < 10) {
    value = value * 10u + static_cast<uint64_t>(*text - '0');
    ++text;
  }
  return negative ? 0 - value : value;
}

// The bytes from a line's start that the fast reading may look at: four
// fields of sixteen and the line feed after a CR, so that no load passes
// the piece's end.
constexpr ptrdiff_t kFastLineReach = 4 * 16 + 1;

// The common line, four fields of 1 to 15 digits with one comma between and
// LF or CR LF at the end, read from the masks of its first 64 bytes: each
// field's end is the first byte past its start that is no digit, so the
// fields are found a shift and a count apart, not a load apart. Returns the
// line's end past its line feed, or nullptr for any other line, which the
// byte rules then read: what this reads of a line it accepts is what they
// read.
inline const char *read_plain_line(const char *text, uint64_t values[4]) {
  const ByteMasks64 m = byte_masks64(text);
  const uint64_t others = ~m.digits;
  int start[4];
  int length[4];
  int at = 0;
  for (int f = 0; f < 4; ++f) {
    // Past 63 bytes no field ends within the masks: too long for this reading.
    const int n = std::countr_zero(others >> at);
    if (n == 0 || n > 15) return nullptr;
    start[f] = at;
    length[f] = n;
    at += n;
    if (f < 3) {
      if (((m.commas >> at) & 1) == 0) return nullptr;
    } else if (((m.feeds >> at) & 1) == 0 && !(text[at] == '\r' && text[at + 1] == '\n')) {
      return nullptr;
    }
    ++at;
  }
  for (int f = 0; f < 4; ++f) values[f] = digits_value16(text + start[f], length[f]);
  return text[at - 1] == '\r' ? text + at + 1 : text + at;
}

void store_ids(const uint64_t values[4], int id_width, int64_t &from, int64_t &to) {
  if (id_width == 32) {
    from = static_cast<int32_t>(static_cast<uint32_t>(values[0]));
    to = static_cast<int32_t>(static_cast<uint32_t>(values[1]));
  } else {
    from = static_cast<int64_t>(values[0]);
    to = static_cast<int64_t>(values[1]);
  }
}

bool is_blank_line(const char *text, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (!is_blank_char(text[i])) return false;
  return true;
}

}  // namespace

int parse_record_line(const char *text, size_t size, int id_width, int64_t &from, int64_t &to,
                      int32_t &level, int32_t &code) {
  const char *p = text;
  const char *end = text + size;
  uint64_t values[4] = {0, 0, 0, 0};
  int found = 0;
  while (found < 4) {
    while (p < end && *p == ',') ++p;  // a run of commas is one separator
    if (p == end) break;
    values[found++] = parse_wide(p, end);
    // A field ends at its comma; what follows the number in it is ignored.
    if (p < end && *p != ',') {
      const void *comma = std::memchr(p, ',', static_cast<size_t>(end - p));
      p = comma != nullptr ? static_cast<const char *>(comma) : end;
    }
  }
  store_ids(values, id_width, from, to);
  // The file gives the branch level before the flow code.
  level = static_cast<int32_t>(static_cast<uint32_t>(values[2]));
  code = static_cast<int32_t>(static_cast<uint32_t>(values[3]));
  return found;
}

size_t count_lines(const char *text, size_t size) {
  size_t n = 0;
  const char *p = text;
  const char *end = text + size;
  // Sixteen bytes at a time: a search per line costs more than its line.
  for (; end - p >= 16; p += 16) n += line_feeds16(p);
  while (p < end) {
    const void *lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (lf == nullptr) break;
    ++n;
    p = static_cast<const char *>(lf) + 1;
  }
  return n;
}

void parse_piece(const char *text, size_t size, int64_t first_line, int id_width,
                 RecordColumns out, int64_t at, PieceResult &result) {
  const char *p = text;
  const char *end = text + size;
  int64_t line_number = first_line - 1;
  int64_t k = at;
  while (p < end) {
    if constexpr (std::endian::native == std::endian::little) {
      if (line_number >= 1 && end - p >= kFastLineReach) {
        uint64_t values[4];
        if (const char *next = read_plain_line(p, values)) {
          ++line_number;
          store_ids(values, id_width, out.from_id[k], out.to_id[k]);
          // The file gives the branch level before the flow code.
          out.branch_level[k] = static_cast<int32_t>(static_cast<uint32_t>(values[2]));
          out.flow_code[k] = static_cast<int32_t>(static_cast<uint32_t>(values[3]));
          if (out.record_lines != nullptr) out.record_lines[k] = line_number;
          ++k;
          p = next;
          continue;
        }
      }
    }
    const char *lf = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char *stop = lf != nullptr ? lf : end;
    size_t length = static_cast<size_t>(stop - p);
    // CR LF reads as a line feed; a CR that ends the file is a lone CR, kept.
    if (lf != nullptr && length > 0 && p[length - 1] == '\r') --length;
    ++line_number;
    const char *line = p;
    p = lf != nullptr ? lf + 1 : end;
    if (line_number == 1) continue;  // the header, whatever it holds
    int32_t level, code;
    if (parse_record_line(line, length, id_width, out.from_id[k], out.to_id[k], level, code) < 4) {
      if (is_blank_line(line, length)) continue;
      ++result.skipped;
      if (out.skipped_lines) result.skipped_lines.push_back(line_number);
      continue;
    }
    out.branch_level[k] = level;
    out.flow_code[k] = code;
    if (out.record_lines != nullptr) out.record_lines[k] = line_number;
    ++k;
  }
  result.records = k - at;
}
