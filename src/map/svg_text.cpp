// The pieces of the map's SVG text.
#include "map/svg_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Builds the map's SVG by appending pieces to a string the caller owns, so a document grows in the
// order of the calls. Text is decoded one UTF-8 sequence at a time by sequence_length, and
// append_escaped copies, escapes or replaces what it finds. Numbers go through std::to_chars, so
// no locale can turn the decimal point into a comma. The element and attribute functions are put
// together from these two kinds of piece.
const char kReplacement[] = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at `s`, or 0 when the
// byte there begins none (overlong forms, surrogates and values past
// U+10FFFF are malformed).
size_t sequence_length(std::string_view s) {
  // Plain char may be signed, and bytes from 0x80 up would then compare as negative. Reading the
  // lead byte needs `s` to hold at least one byte.
  const auto byte = [&s](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;
  // The leads C0 and C1 could begin only overlong forms, so they fall through to 0 with the stray
  // continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) n = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    // Only the second byte's range varies with the lead: E0 80 to E0 9F would be overlong, and ED
    // A0 onwards would be surrogates.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    // F0 80 to F0 8F would be overlong, and F4 90 onwards would pass U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed; testing this first keeps the reads
  // below in bounds.
  if (s.size() < n) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < n; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return n;
}

}  // namespace

void append_escaped(std::string &out, std::string_view text) {
  while (!text.empty()) {
    const char c = text[0];
    const size_t n = sequence_length(text);
    // Only one byte is dropped, so decoding resumes at the next: E2 82 followed by A gives two
    // replacement characters and then the A.
    if (n == 0) {
      out += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    if (n == 1) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
          if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
            out += kReplacement;
          else
            out += c;
      }
    } else {
      out.append(text.substr(0, n));
    }
    text.remove_prefix(n);
  }
}

void append_fixed(std::string &out, double value, int decimals) {
  char digits[64];
  // Rounded first, so that a value that rounds to zero from below has no sign.
  const double scale = std::pow(10.0, decimals);
  double rounded = std::round(value * scale) / scale;
  // Negative zero equals zero, so this assignment drops its sign: -0.04 with one decimal rounds to
  // -0 and is written 0.0.
  if (rounded == 0) rounded = 0;
  const auto end = std::to_chars(digits, digits + sizeof digits, rounded, std::chars_format::fixed, decimals);
  out.append(digits, end.ptr);
}

void append_shortest(std::string &out, double value) {
  char digits[40];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void append_integer(std::string &out, int64_t value) {
  // The longest int64_t takes 20 characters with its sign, so the buffer cannot run out.
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

std::string tick_text(double value) {
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char digits[40];
  // Past 1000 the exponent form would read badly on a legend: whole numbers there.
  if (std::fabs(value) >= 1000) {
    const auto whole = std::to_chars(digits, digits + sizeof digits, std::round(value), std::chars_format::fixed, 0);
    return std::string(digits, whole.ptr);
  }
  // Three significant digits: 12.345 gives 12.3, 0.5 stays 0.5, and 0.00001234 gives 1.23e-05.
  const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 3);
  return std::string(digits, end.ptr);
}

void open_element(std::string &out, const char *name) {
  // The tag is left without its closing bracket, which the caller must write after the last
  // attribute.
  out += '<';
  out += name;
}

void attribute(std::string &out, const char *name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  // Quotes become entities here, so a value cannot end its own attribute.
  append_escaped(out, value);
  out += '"';
}

void attribute(std::string &out, const char *name, double value, int decimals) {
  std::string text;
  append_fixed(text, value, decimals);
  attribute(out, name, text);
}

void text_element(std::string &out, double x, double y, std::string_view text,
                  std::string_view extra) {
  open_element(out, "text");
  attribute(out, "x", x);
  attribute(out, "y", y);
  // The separating space is added here; `extra` must already be escaped, well-formed attributes.
  if (!extra.empty()) {
    out += ' ';
    out += extra;
  }
  out += '>';
  append_escaped(out, text);
  out += "</text>\n";
}

void append_point(std::string &out, double px, double py) {
  append_fixed(out, px, 1);
  out += ' ';
  append_fixed(out, py, 1);
}
