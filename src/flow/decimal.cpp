// Decimal text to a 32-bit reach id or field value.
#include "run_state.h"

int32_t decimal_to_int(const char *text, const char *end) {
  while (text < end && is_blank_char(*text)) ++text;
  bool negative = false;
  if (text < end && (*text == '+' || *text == '-')) {
    negative = *text == '-';
    ++text;
  }
  // Unsigned arithmetic wraps: overflow is reduced modulo 2^32, never
  // undefined, however many digits there are.
  uint32_t value = 0;
  while (text < end && *text >= '0' && *text <= '9') {
    value = value * 10u + static_cast<uint32_t>(*text - '0');
    ++text;
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}
