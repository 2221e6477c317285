// One network navigated by 8 threads at once answers as one thread does.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "api_support.h"

namespace {

TEST(Threads, EightThreadsAnswerAsOne) {
  std::vector<int64_t> ids;
  const std::string table = random_table(42, 4000, ids);
  NetworkPtr net = open_text(table, 64, 3);
  ASSERT_TRUE(net);
  constexpr int kThreads = 8;
  constexpr int kStarts = 1000;
  std::mt19937 rng(9);
  std::vector<int64_t> starts(kStarts);
  std::vector<uint32_t> walks(kStarts);
  for (int k = 0; k < kStarts; ++k) {
    starts[static_cast<size_t>(k)] = ids[rng() % ids.size()];
    walks[static_cast<size_t>(k)] = 1 + rng() % 15;
  }
  std::vector<Walked> expected;
  for (int k = 0; k < kStarts; ++k)
    expected.push_back(walk(net.get(), starts[static_cast<size_t>(k)], walks[static_cast<size_t>(k)]));

  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread in its own order, so that different walks overlap.
      for (int i = 0; i < kStarts; ++i) {
        const size_t k = static_cast<size_t>((i * 7 + t * 131) % kStarts);
        const Walked w = walk(net.get(), starts[k], walks[k]);
        if (w.status != MARVOT_OK || w.ids != expected[k].ids || w.errors != expected[k].errors)
          ++mismatches[static_cast<size_t>(t)];
      }
    });
  }
  for (std::thread &t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0) << "thread " << t;
  size_t reaches = 0;
  for (const Walked &w : expected) reaches += w.ids.size();
  EXPECT_GT(reaches, size_t{kStarts});  // the walks go somewhere
}

}  // namespace
