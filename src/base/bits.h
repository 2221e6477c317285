// Helpers on words and bytes that the hot loops share: the seeded hash of
// ids, loading ahead, counting bits and reading decimal digits eight and
// sixteen at a time. Below every folder.
#ifndef MARVOT_BASE_BITS_H_
#define MARVOT_BASE_BITS_H_

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MARVOT_HAVE_SSE2 1
#endif

// The seed, drawn once for each table when it is built (draw_hash_seed),
// is mixed into every key before it is hashed: a fixed hash lets a table be
// made of ids that all fall into one stretch of slots, and every probe
// would then run the length of it.

// The seeded hash of a 64-bit id: the seed fills both halves of the word,
// and the product's high bits depend on every bit of the id.
inline uint64_t hash_wide(int64_t key, uint32_t seed) {
  const uint64_t wide = (static_cast<uint64_t>(seed) << 32) | seed;
  return (static_cast<uint64_t>(key) ^ wide) * 0x9E3779B97F4A7C15ull;
}

// Starts loading the cache line at `p`; the walks use it to overlap the
// lookups of the next reach with the work on this one.
inline void prefetch(const void *p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

// prefetch of a line that is about to be written: it comes in owned.
inline void prefetch_for_write(const void *p) {
#if defined(__GNUC__)
  __builtin_prefetch(p, 1);
#else
  (void)p;
#endif
}

// The set bits of a word: std::popcount becomes a library call where the
// build may not assume the processor's instruction.
inline uint32_t count_bits(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<uint32_t>((x * 0x0101010101010101ull) >> 56);
}

// True for the white space of decimal conversion: space, \t, \n, \v, \f, \r.
inline bool is_blank_char(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Eight bytes of text as one little-endian word.
inline uint64_t load_word(const char *text) {
  uint64_t word;
  std::memcpy(&word, text, sizeof word);
  return word;
}

// How many of the word's first bytes are decimal digits, 0 to 8: a byte is
// one when its high nibble is 3 and its low nibble plus 6 stays below 16.
inline int leading_digits(uint64_t word) {
  const uint64_t high = (word & 0xF0F0F0F0F0F0F0F0ull) ^ 0x3030303030303030ull;
  const uint64_t low = ((word & 0x0F0F0F0F0F0F0F0Full) + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull;
  const uint64_t other = high | low;
  return other == 0 ? 8 : std::countr_zero(other) / 8;
}

// The value of the word's first `n` digits, 1 to 8, in three multiplications:
// the digits are shifted to the top, so that the bytes below read as
// leading zeros, then combined pairwise.
inline uint32_t digits_value(uint64_t word, int n) {
  uint64_t v = (word & 0x0F0F0F0F0F0F0F0Full) << (8 * (8 - n));
  v = (v * 2561) >> 8;
  v = ((v & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
  v = ((v & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
  return static_cast<uint32_t>(v);
}

// How many of the sixteen bytes at `text` are leading decimal digits, 0 to
// 16: one compare of all sixteen where the processor has SSE2 (every
// x86-64 one), two words of eight elsewhere. Reads all sixteen bytes.
inline int leading_digits16(const char *text) {
#if defined(MARVOT_HAVE_SSE2)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
  // '0' to '9' moved to the bottom of the signed range: one compare then.
  const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>('0' + 128)));
  const __m128i digits = _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + 10)));
  const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(digits));
  return std::countr_zero(~mask);  // bit 16 is always clear
#else
  const int n = leading_digits(load_word(text));
  return n < 8 ? n : 8 + leading_digits(load_word(text + 8));
#endif
}

// Which of the 64 bytes at `text` are decimal digits, commas and line
// feeds: bit k of each mask for byte k. Reads all 64 bytes.
struct ByteMasks64 {
  uint64_t digits;
  uint64_t commas;
  uint64_t feeds;
};

inline ByteMasks64 byte_masks64(const char *text) {
  ByteMasks64 m{0, 0, 0};
#if defined(MARVOT_HAVE_SSE2)
  for (int q = 0; q < 4; ++q) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + 16 * q));
    const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>('0' + 128)));
    const __m128i digits = _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + 10)));
    const int shift = 16 * q;
    m.digits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(digits))) << shift;
    m.commas |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')))))
                << shift;
    m.feeds |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')))))
               << shift;
  }
#else
  for (int k = 0; k < 64; ++k) {
    const uint64_t bit = uint64_t{1} << k;
    if (static_cast<unsigned char>(text[k] - '0') < 10) m.digits |= bit;
    if (text[k] == ',') m.commas |= bit;
    if (text[k] == '\n') m.feeds |= bit;
  }
#endif
  return m;
}

// How many of the sixteen bytes at `text` are line feeds.
inline uint32_t line_feeds16(const char *text) {
#if defined(MARVOT_HAVE_SSE2)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
  const __m128i feeds = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'));
  return count_bits(static_cast<uint32_t>(_mm_movemask_epi8(feeds)));
#else
  uint32_t n = 0;
  for (int half = 0; half < 2; ++half) {
    // A byte is a line feed when XOR with '\n' leaves it 0: the high bit
    // of each byte of the sum below is then clear, and set for every other.
    const uint64_t x = load_word(text + 8 * half) ^ 0x0A0A0A0A0A0A0A0Aull;
    const uint64_t other = (((x & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | x) & 0x8080808080808080ull;
    n += 8 - count_bits(other);
  }
  return n;
#endif
}

// The value of the `n` digits at `text`, 1 to 16, modulo 2^64; reads the
// sixteen bytes at `text`.
inline uint64_t digits_value16(const char *text, int n) {
  constexpr uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  if (n <= 8) return digits_value(load_word(text), n);
  return uint64_t{digits_value(load_word(text), 8)} * kPowers[n - 8] + digits_value(load_word(text + 8), n - 8);
}

// Converts decimal text at `text`: leading white space, one optional sign,
// then digits up to the first other character; no digits give 0. The value
// is reduced modulo 2^32 into the 32-bit signed range, by unsigned
// arithmetic, so that no count of digits is undefined. Moves `text` past
// what it read, never beyond `end`.
inline int32_t parse_decimal(const char *&text, const char *end) {
  uint32_t value = 0;
  bool negative = false;
  bool in_digits = false;
  // Ids of national tables have nine or ten digits of no fixed length: read
  // them eight at a time rather than stop at a mispredicted branch. Only
  // where sixteen bytes are at hand, so nothing past `end` is read.
  if constexpr (std::endian::native == std::endian::little) {
    if (end - text >= 16 && static_cast<unsigned char>(*text - '0') < 10) {
      uint64_t word = load_word(text);
      int n = leading_digits(word);
      value = digits_value(word, n);
      text += n;
      if (n < 8) return static_cast<int32_t>(value);
      word = load_word(text);
      n = leading_digits(word);
      if (n == 0) return static_cast<int32_t>(value);
      constexpr uint32_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
      value = value * kPowers[n] + digits_value(word, n);
      text += n;
      if (n < 8) return static_cast<int32_t>(value);
      in_digits = true;  // sixteen digits and more: the plain loop goes on
    }
  }
  if (!in_digits) {
    while (text < end && is_blank_char(*text)) ++text;
    if (text < end && (*text == '+' || *text == '-')) {
      negative = *text == '-';
      ++text;
    }
  }
  while (text < end && static_cast<unsigned char>(*text - '0') < 10) {
    value = value * 10u + static_cast<uint32_t>(*text - '0');
    ++text;
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}

// parse_decimal of the text from `text` to `end`.
int32_t decimal_to_int(const char *text, const char *end);

#endif  // MARVOT_BASE_BITS_H_
