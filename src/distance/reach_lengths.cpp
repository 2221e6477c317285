// The lengths table: "reach_id,length" rows under that header, one length
// for every reach of the network. Its texts stand here, in one place.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "distance/distance.h"
#include "distance/lengths_watched.h"
#include "output/output.h"
#include "platform/platform.h"

namespace {

// ---- The texts of the lengths table's errors and warnings


std::string at_line(int64_t line) { return "line " + std::to_string(line) + ": "; }

std::string empty_text() { return "the lengths table is empty"; }
std::string header_alone_text() { return "the lengths table holds no length, only its header"; }
// `found` is the line as it came in, not the trimmed one, so the quoted text shows its stray
// blanks too.
std::string header_text(int64_t line, std::string_view found) {
  return at_line(line) + "expected the header reach_id,length, found " + quoted(found);
}
std::string shape_text(int64_t line, std::string_view found) {
  return at_line(line) + "expected reach_id,length, found " + quoted(found);
}
std::string duplicate_text(int64_t first, int64_t second, int64_t id) {
  return "lines " + std::to_string(first) + " and " + std::to_string(second) + ": reach " +
         std::to_string(id) + " has two lengths";
}
// Here `found` has already parsed as a finite number, so it is printed bare; the text for a
// non-number quotes it, as it may hold anything.
std::string negative_text(int64_t line, int64_t id, std::string_view found) {
  return at_line(line) + "reach " + std::to_string(id) + " has a negative length, " +
         std::string(found);
}
std::string not_number_text(int64_t line, int64_t id, std::string_view found) {
  return at_line(line) + "reach " + std::to_string(id) + " has a length that is not a number, " +
         quoted(found);
}
std::string out_of_range_text(int64_t line, int64_t id, std::string_view found) {
  return at_line(line) + "reach " + std::to_string(id) + " has a length out of range, " +
         std::string(found);
}
std::string missing_text(int64_t id) { return "reach " + std::to_string(id) + " has no length"; }
// `more` counts the reaches beyond the one already named: with 3 missing, the error ends in " (and
// 2 more reaches)".
std::string more_missing_text(int64_t more) {
  return " (and " + std::to_string(more) + (more == 1 ? " more reach)" : " more reaches)");
}
constexpr char kTakenAsZero[] = ": taken as 0";

// ---- Reading

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A negative length is still kNumber here; LengthsReader::take tests the sign itself.
enum class LengthRead { kNumber, kNotNumber, kOutOfRange };

// A length: one optional sign, then a decimal number that a double holds.
// A number past the double's range either way (1e309, 1e-400) is out of
// range, not a non-number; infinity and NaN spelled out are no numbers.
LengthRead read_length(std::string_view s, double &length) {
  // std::from_chars takes a minus sign but no plus, so the plus is removed first. Without the
  // check that follows, "+-5" would then read as -5.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return LengthRead::kNotNumber;  // one sign, not two
  }
  if (s.empty()) return LengthRead::kNotNumber;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), length);
  // Text left over after the number, as in "12m" or "0x10", makes the field a non-number. This
  // comes before the range test, so "1e309m" is not a number rather than out of range.
  if (end != s.data() + s.size()) return LengthRead::kNotNumber;
  if (error == std::errc::result_out_of_range) return LengthRead::kOutOfRange;
  // std::from_chars accepts "inf" and "nan" without an error, so the finite test is what turns
  // them away.
  if (error != std::errc() || !std::isfinite(length)) return LengthRead::kNotNumber;
  return LengthRead::kNumber;
}

// Reads the table row by row; `warn` collects what the lenient rule lets by.
class LengthsReader {
 public:
  // Clears what an earlier read left in `lengths` and sets every slot to 0, so a reach without a
  // row already holds the value that the lenient rule gives it. The reader keeps references to all
  // three arguments, which must outlive it.
  LengthsReader(const Network &net, const LengthRules &rules, ReachLengths &lengths)
      : net_(net), rules_(rules), lengths_(lengths), line_of_(net.slots, 0) {
    lengths_ = ReachLengths();
    lengths_.length.assign(net.slots, 0.0);
  }

  // Takes one line; false once an error is set.
  bool take(std::string_view text) {
    // Blank lines are counted as well, so the numbers in the errors match the file. The first line
    // is 1, which leaves 0 free to mean "none yet" in line_of_.
    ++line_;
    const std::string_view line = trimmed_field(text);
    if (line.empty()) return true;
    if (!seen_header_) {
      seen_header_ = true;
      if (line == "reach_id,length" || line == "\xEF\xBB\xBFreach_id,length") return true;
      return fail(header_text(line_, text));
    }
    // Counted before the row is checked, so a table whose rows all name unknown reaches is not
    // reported as holding only its header.
    ++rows_;
    const size_t comma = line.find(',');
    // Exactly one comma is allowed: "7,1,5" fails here instead of being read as length 1.
    if (comma == std::string_view::npos || line.find(',', comma + 1) != std::string_view::npos)
      return fail(shape_text(line_, text));
    int64_t written = 0;
    if (!read_row_id(trimmed_field(line.substr(0, comma)), written))
      return fail(shape_text(line_, text));
    const int64_t id = network_id(net_, written);
    const std::string_view field = trimmed_field(line.substr(comma + 1));
    const Reach r = id == 0 ? kNoReach : find_reach(net_, id);
    if (r == kNoReach) return take_unknown(id);
    // The comparison is by reach, not by spelling: rows for "7" and "+007" collide.
    if (line_of_[r] != 0) return fail(duplicate_text(line_of_[r], line_, id));
    // Marked before the length is read, so a row with a bad length still counts as this reach's
    // row. Under the lenient rule it is then warned of once, not again as missing in finish(), and
    // a second row for the reach is still a duplicate.
    line_of_[r] = line_;
    double length = 0;
    const LengthRead read = read_length(field, length);
    if (read == LengthRead::kNotNumber) return lenient(not_number_text(line_, id, field), r);
    if (read == LengthRead::kOutOfRange) return lenient(out_of_range_text(line_, id, field), r);
    // "-0" passes this test, since -0.0 is not less than 0.
    if (length < 0) return lenient(negative_text(line_, id, field), r);
    lengths_.length[r] = length + 0.0;  // -0 reads as 0
    return true;
  }

  // Checks what only the whole table tells; true when it is usable.
  bool finish() {
    if (!lengths_.error.empty()) return false;
    if (!seen_header_) return fail(empty_text());
    if (rows_ == 0) return fail(header_alone_text());
    int64_t missing = 0;
    Reach first = 0;
    // Slot 0 stands for no reach, so the search starts at 1.
    for (Reach r = 1; r < net_.slots; ++r) {
      if (line_of_[r] != 0) continue;
      if (missing++ == 0) first = r;
      if (rules_.missing_as_zero) warn(missing_text(net_.ids[r]) + kTakenAsZero);
    }
    // Under the strict rule one error covers all the gaps, naming the first in slot order and
    // counting the rest.
    if (missing > 0 && !rules_.missing_as_zero) {
      std::string error = missing_text(net_.ids[first]);
      if (missing > 1) error += more_missing_text(missing - 1);
      return fail(error);
    }
    return true;
  }

 private:
  bool fail(std::string error) {
    lengths_.error = std::move(error);
    return false;
  }

  // Turns a bad length into an error under the strict rule, or into a 0 with a warning under the
  // lenient one. The result is take's own: true lets the reading go on.
  bool lenient(std::string problem, Reach r) {
    if (!rules_.missing_as_zero) return fail(std::move(problem));
    lengths_.length[r] = 0;
    warn(problem + kTakenAsZero);
    return true;
  }

  void warn(std::string text) {
    // Counts past the cap on kept warnings, so the total stays right when later texts are dropped.
    ++lengths_.zeroed;
    if (lengths_.warnings.size() < kLengthWarningsKept) lengths_.warnings.push_back(std::move(text));
  }

  // An id the network does not hold: counted, and still one row only.
  bool take_unknown(int64_t id) {
    // emplace leaves an existing entry alone, so on a repeat `it` still holds the line of the
    // first row, which the error names.
    const auto [it, fresh] = unknown_line_.emplace(id, line_);
    if (!fresh) return fail(duplicate_text(it->second, line_, id));
    if (lengths_.unknown_ids++ == 0) {
      lengths_.first_unknown_line = line_;
      lengths_.first_unknown_id = id;
    }
    return true;
  }

  const Network &net_;
  const LengthRules &rules_;
  ReachLengths &lengths_;
  std::vector<int64_t> line_of_;  // per reach: the line of its length, 0 for none yet
  std::unordered_map<int64_t, int64_t> unknown_line_;
  int64_t line_ = 0;
  int64_t rows_ = 0;
  bool seen_header_ = false;
};

}  // namespace

std::string_view trimmed_field(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Leaves `id` untouched when it returns false. A lone sign, a second sign or a blank inside the
// digits all fail.
bool read_row_id(std::string_view s, int64_t &id) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  uint64_t value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    // Unsigned arithmetic wraps, so a long id is kept modulo 2^64: 18446744073709551623 reads as
    // 7.
    value = value * 10u + static_cast<uint64_t>(c - '0');
  }
  id = static_cast<int64_t>(negative ? 0u - value : value);
  return true;
}

bool read_reach_lengths(const char *text, size_t size, const Network &net,
                        const LengthRules &rules, ReachLengths &lengths,
                        const CancelWatch &cancel) {
  LengthsReader reader(net, rules, lengths);
  // A null text is read as an empty one and ends in finish() with the error for an empty table.
  std::string_view all(text == nullptr ? "" : text, text == nullptr ? 0 : size);
  // A 0x1A byte ends the table, as it ends a file that the reader reads.
  if (const size_t mark = all.find('\x1A'); mark != std::string_view::npos) all = all.substr(0, mark);
  size_t pos = 0;
  CancelLooks looks(cancel);
  while (pos < all.size()) {
    looks.step();
    size_t end = all.find('\n', pos);
    if (end == std::string_view::npos) end = all.size();
    if (!reader.take(all.substr(pos, end - pos))) return false;
    // Steps over the line feed. A text that ends in one gives no extra line, and a last line
    // without one is still taken.
    pos = end + 1;
  }
  return reader.finish();
}

bool load_reach_lengths(const std::string &path, const Network &net, const LengthRules &rules,
                        ReachLengths &lengths, const CancelWatch &cancel) {
  ReaderPtr file(open_reader(path));
  if (!file) {
    // No reader has been built yet to clear `lengths`, so it is reset here.
    lengths = ReachLengths();
    lengths.error = "cannot open the lengths table " + path;
    return false;
  }
  LengthsReader reader(net, rules, lengths);
  LineView line;
  CancelLooks looks(cancel);
  while (read_line(*file, line)) {
    looks.step();
    if (!reader.take(std::string_view(line.text, line.size))) return false;
  }
  // The loop also ends when a read fails, so this must come before finish(): under the lenient
  // rule, a table cut short would otherwise pass with its remaining reaches taken as 0.
  if (file->failed) {
    lengths.error = "cannot read the lengths table " + path;
    return false;
  }
  return reader.finish();
}

bool read_reach_lengths(const char *text, size_t size, const Network &net,
                        const LengthRules &rules, ReachLengths &lengths) {
  return read_reach_lengths(text, size, net, rules, lengths, CancelWatch{});
}

bool load_reach_lengths(const std::string &path, const Network &net, const LengthRules &rules,
                        ReachLengths &lengths) {
  return load_reach_lengths(path, net, rules, lengths, CancelWatch{});
}
