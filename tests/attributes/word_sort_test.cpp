// The radix sort of words on the threads against a plain stable sort: by
// the bits from the low bit up, words equal there kept in their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "attributes/word_sort.h"

namespace {

struct SortCase {
  const char *name;
  size_t n;
  int low_bit;
  uint64_t (*word)(std::mt19937_64 &rng, size_t i);
};

TEST(WordSort, AgreesWithAStableSort) {
  const SortCase cases[] = {
      {"none", 0, 0, [](std::mt19937_64 &rng, size_t) { return rng(); }},
      {"one", 1, 0, [](std::mt19937_64 &rng, size_t) { return rng(); }},
      {"every bit differs", 300000, 0, [](std::mt19937_64 &rng, size_t) { return rng(); }},
      // Keys above bit 32 with many alike, the place below: stability shows.
      {"keys above a place", 300000, 32,
       [](std::mt19937_64 &rng, size_t i) { return (rng() % 5000) << 32 | static_cast<uint64_t>(i); }},
      {"one digit differs", 200000, 0,
       [](std::mt19937_64 &rng, size_t i) { return uint64_t{0xABCD} << 40 | (rng() % 7) << 22 | (i & 0xFF); }},
      {"the top bits alone", 150000, 60,
       [](std::mt19937_64 &rng, size_t i) { return rng() << 60 | static_cast<uint64_t>(i); }},
      {"all alike", 100000, 0, [](std::mt19937_64 &, size_t) { return uint64_t{42}; }},
  };
  for (const SortCase &c : cases) {
    std::mt19937_64 rng(7);
    std::vector<uint64_t> given(c.n);
    for (size_t i = 0; i < c.n; ++i) given[i] = c.word(rng, i);
    std::vector<uint64_t> want = given;
    const int low = c.low_bit;
    std::stable_sort(want.begin(), want.end(), [low](uint64_t a, uint64_t b) { return a >> low < b >> low; });
    for (int workers : {1, 3, 8}) {
      auto words = std::make_unique<uint64_t[]>(std::max<size_t>(1, c.n));
      auto spare = std::make_unique<uint64_t[]>(std::max<size_t>(1, c.n));
      std::copy(given.begin(), given.end(), words.get());
      sort_words(words, spare, c.n, c.low_bit, workers);
      EXPECT_TRUE(std::equal(want.begin(), want.end(), words.get())) << c.name << " on " << workers << " threads";
    }
  }
}

}  // namespace
