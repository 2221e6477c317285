// Running sums in blocks on the threads against the plain loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "attributes/running_sums.h"

namespace {

TEST(RunningSums, AgreeWithThePlainLoop) {
  std::mt19937_64 rng(3);
  for (size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{65535}, size_t{200000}, size_t{1000003}}) {
    std::vector<uint32_t> given(n + 1);
    for (uint32_t &v : given) v = static_cast<uint32_t>(rng() % 4);
    given[0] = 5;  // kept, and carried into every sum
    std::vector<uint32_t> want = given;
    for (size_t i = 0; i < n; ++i) want[i + 1] += want[i];
    for (int workers : {1, 3, 8}) {
      std::vector<uint32_t> v = given;
      running_sums(v.data(), n, workers);
      EXPECT_EQ(v, want) << n << " counts on " << workers << " threads";
    }
  }
}

}  // namespace
