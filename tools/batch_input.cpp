// What a batch reads besides the flow table: its check codes and its starts.
#include <cerrno>

#include "platform/platform.h"
#include "toolkit.h"

namespace {

// Turns the text of a batch's check codes and start reaches into values. parse_start classifies
// one piece of text as a reach, blank, not a number or out of range, and read_starts applies it to
// each line of a file, turning the last two into an error that names the line. parse_check_codes
// collects the named walks into one set of bits.
inline bool is_start_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

StartLine parse_start(std::string_view text, ReachId &start) {
  int64_t value = 0;
  const StartLine kind = parse_start(text, value, 32);
  if (kind == StartLine::kReach) start = static_cast<ReachId>(value);
  return kind;
}

StartLine parse_start(std::string_view text, int64_t &start, int id_width) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && is_start_blank(text[i])) ++i;
  size_t end = n;
  while (end > i && (is_start_blank(text[end - 1]) || text[end - 1] == '\r')) --end;
  if (i == end) return StartLine::kBlank;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  if (i == end) return StartLine::kNotNumber;
  // The magnitude is kept at most 2^(width - 1), so it never wraps.
  const uint64_t limit = uint64_t{1} << (id_width == 64 ? 63 : 31);
  uint64_t magnitude = 0;
  bool too_large = false;
  // The digits are read to the end even once the value is too large, so "99999999999x" is reported
  // as not a number rather than out of range.
  for (; i < end; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return StartLine::kNotNumber;
    if (!too_large) {
      const uint64_t digit = static_cast<uint64_t>(c - '0');
      // Tests before multiplying. At 32 bits the limit is 2147483648: from 214748364, a digit 8 is
      // accepted since (limit - 8) / 10 is 214748364, while a 9 gives 214748363 and is too large.
      too_large = magnitude > (limit - digit) / 10;
      if (!too_large) magnitude = magnitude * 10 + digit;
    }
  }
  if (too_large || (!negative && magnitude == limit)) return StartLine::kOutOfRange;
  // -2^(width - 1) is the one magnitude that only a negative value takes.
  start = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return StartLine::kReach;
}

// On failure bad holds the text from the first place where no code matches, and walks may already
// hold the codes before it.
bool parse_check_codes(std::string_view list, WalkSet &walks, std::string &bad) {
  walks = 0;
  // Codes one after another, or a comma between two.
  size_t pos = 0;
  for (;;) {
    const WalkKind *walk = walk_at(list.substr(pos));
    if (walk == nullptr) {
      bad = std::string(list.substr(pos));
      return false;
    }
    walks |= walk->bit;
    pos += walk->code.size();
    if (pos == list.size()) return true;
    if (list[pos] == ',') ++pos;
  }
}

int read_starts(const std::string &path, std::vector<int64_t> &starts, std::string &error,
                int id_width, const char *role) {
  int reason = 0;
  ReaderPtr reader(open_reader(path, &reason));
  if (!reader) {
    error = cannot("open", role, path, reason);
    return kTrouble;
  }
  LineView line;
  int64_t number = 0;
  while (read_line(*reader, line)) {
    std::string_view text(line.text, line.size);
    // A file saved by an editor that marks UTF-8 begins with the mark.
    if (++number == 1 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    int64_t start = 0;
    switch (parse_start(text, start, id_width)) {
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
                " is outside the " + std::to_string(id_width) + "-bit range of reach ids";
        return kUsageError;
    }
  }
  // read_line also returns false on a failed read; without this test a file cut short would pass
  // as a complete one.
  if (reader->failed) {
    error = cannot("read", role, path, reader->error != 0 ? reader->error : EIO);
    return kTrouble;
  }
  return 0;
}
