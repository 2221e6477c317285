// The shortest exact form of a value of few decimals, written without the
// general search for shortest digits: a reach's length or area is mostly
// kept to a few decimals (NHDPlus keeps three), and the general search
// costs more than all else in writing a table of them.
#ifndef MARVOT_BASE_SHORT_DECIMAL_H_
#define MARVOT_BASE_SHORT_DECIMAL_H_

#include <charconv>
#include <cmath>
#include <cstdint>

// Writes `value` at `at` as std::to_chars(at, end, value) writes it (its
// shortest form that reads back exactly) when that form is a fixed one of
// at most six decimals, from 0.001 up to below 10^4, and returns the end;
// returns nullptr, writing nothing, for any other value. `at` has room for
// 16 characters.
inline char *put_short_decimal(char *at, double value) {
  static constexpr double kTens[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
  static constexpr uint32_t kWholeTens[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  // In this range the fixed form is never longer than the scientific one,
  // which to_chars would write instead.
  if (!(value >= 0.001 && value < 1e4)) return nullptr;
  // Six decimals read back whenever fewer do (below 10^4 a double's error
  // times 10^6 stays far under a half), so one test turns away at once the
  // values, sums mostly, that have no short form.
  if (std::nearbyint(value * kTens[6]) / kTens[6] != value) return nullptr;
  for (int d = 0; d < 7; ++d) {
    // `value` is the double nearest to digits / 10^d exactly when the
    // division, correctly rounded, gives it back: then these d decimals
    // read back to it, and fewer did not.
    const double digits = std::nearbyint(value * kTens[d]);
    if (digits / kTens[d] != value) continue;
    const auto n = static_cast<uint64_t>(digits);
    at = std::to_chars(at, at + 5, n / kWholeTens[d]).ptr;
    if (d == 0) return at;
    *at++ = '.';
    uint64_t decimals = n % kWholeTens[d];
    for (int k = d - 1; k >= 0; --k) {
      at[k] = static_cast<char>('0' + decimals % 10);
      decimals /= 10;
    }
    return at + d;
  }
  return nullptr;
}

// Writes `value` at `at` in its shortest form that reads back exactly, as
// std::to_chars writes it, taking the few-decimal way where it serves.
// `at` has room for 24 characters, the longest shortest form of a double.
inline char *put_shortest(char *at, double value) {
  if (char *end = put_short_decimal(at, value)) return end;
  return std::to_chars(at, at + 24, value).ptr;
}

#endif  // MARVOT_BASE_SHORT_DECIMAL_H_
