// A text quoted for a message line.
#include <cstdio>

#include "output/output.h"

// Builds the quoted form byte by byte, so that it stays one printable line.
std::string quoted(std::string_view text) {
  constexpr size_t kShown = 40;
  std::string out = "\"";
  // The limit counts input bytes: 40 line feeds give 160 characters between the quotes.
  for (size_t i = 0; i < text.size() && i < kShown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += text.size() > kShown ? "\"..." : "\"";
  return out;
}
