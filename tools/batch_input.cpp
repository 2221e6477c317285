// What a batch reads besides the flow table: its check codes and its starts.
#include "platform.h"
#include "toolkit.h"

namespace {

inline bool is_start_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

StartLine parse_start(std::string_view text, ReachId &start) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && is_start_blank(text[i])) ++i;
  size_t end = n;
  while (end > i && (is_start_blank(text[end - 1]) || text[end - 1] == '\r')) --end;
  if (i == end) return StartLine::kBlank;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  if (i == end) return StartLine::kNotNumber;
  // The magnitude is kept below 2^31 + 1, so it never wraps.
  int64_t magnitude = 0;
  bool too_large = false;
  for (; i < end; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return StartLine::kNotNumber;
    if (!too_large) {
      magnitude = magnitude * 10 + (c - '0');
      too_large = magnitude > int64_t{1} << 31;
    }
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (too_large || value > INT32_MAX || value < INT32_MIN) return StartLine::kOutOfRange;
  start = static_cast<ReachId>(value);
  return StartLine::kReach;
}

bool parse_check_codes(std::string_view list, CheckFlags &flags, std::string &bad) {
  flags = CheckFlags{};
  // Codes of three characters, one after another or a comma between two.
  size_t pos = 0;
  for (;;) {
    const std::string_view code = list.substr(pos, 3);
    if (code == "N01") flags.n01 = 1;
    else if (code == "N02") flags.n02 = 1;
    else if (code == "N03") flags.n03 = 1;
    else if (code == "N04") flags.n04 = 1;
    else {
      bad = std::string(list.substr(pos));
      return false;
    }
    pos += 3;
    if (pos == list.size()) return true;
    if (list[pos] == ',') ++pos;
  }
}

int read_starts(const std::string &path, std::vector<ReachId> &starts, std::string &error) {
  ReaderPtr reader(open_reader(path));
  if (!reader) {
    error = "cannot open the starts file " + path;
    return kTrouble;
  }
  LineView line;
  int64_t number = 0;
  while (read_line(*reader, line)) {
    ++number;
    ReachId start = 0;
    const std::string_view text(line.text, line.size);
    switch (parse_start(text, start)) {
      case StartLine::kReach:
        starts.push_back(start);
        break;
      case StartLine::kBlank:
        break;
      case StartLine::kNotNumber:
        error = path + " line " + std::to_string(number) + ": expected a reach id, found " +
                quoted(text);
        return kUsageError;
      case StartLine::kOutOfRange:
        error = path + " line " + std::to_string(number) + ": " + quoted(text) +
                " is outside the 32-bit range of reach ids";
        return kUsageError;
    }
  }
  if (reader->failed) {
    error = "cannot read the starts file " + path;
    return kTrouble;
  }
  return 0;
}
