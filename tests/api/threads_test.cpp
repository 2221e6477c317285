// One network navigated by 8 threads at once answers as one thread does,
// and calls on two threads at once write what each writes alone; distances
// too, while the first of them finds the network's arrival bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <utility>

#include "api_support.h"
#include "marvot.h"
#include "marvot_navigate.h"

namespace {

// What a call wrote, as on disk.
struct CallFiles {
  int32_t status;
  std::string messages;
  std::string results;
};

CallFiles call_files(const ScratchDir &dir, const std::string &request) {
  CallFiles f;
  f.status = drainnavigation(request.c_str());
  f.messages = read_file(dir.path + "t.out");
  f.results = read_file(dir.path + "net/results.txt");
  return f;
}

// Each call keeps its open files to itself: two calls at once, each in its
// own folder, write byte for byte the files that each writes alone, while
// both have their message and results files open at the same time.
TEST(Threads, TwoCallsAtOnceWriteTheirWholeFiles) {
  ScratchDir dirs[2];
  std::string requests[2];
  CallFiles alone[2];
  for (int c = 0; c < 2; ++c) {
    std::vector<int64_t> ids;
    write_file(dirs[c].path + "net/dflow.txt", random_table(100u + static_cast<uint32_t>(c), 40000, ids));
    requests[c] = request_for(dirs[c], "N01N02N03N04", std::to_string(ids[ids.size() / 2]));
    alone[c] = call_files(dirs[c], requests[c]);
    ASSERT_EQ(alone[c].status, 0) << requests[c];
    // A results file of many reaches, so that the two calls overlap in writing.
    ASSERT_GT(std::count(alone[c].results.begin(), alone[c].results.end(), '\n'), 100) << requests[c];
  }
  ASSERT_NE(alone[0].results, alone[1].results);
  for (int round = 0; round < 8; ++round) {
    CallFiles together[2];
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < 2; ++c) {
      threads.emplace_back([&, c] {
        // Both start together, so that the calls overlap.
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        together[c] = call_files(dirs[c], requests[c]);
      });
    }
    for (std::thread &t : threads) t.join();
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(together[c].status, alone[c].status) << "round " << round << ", call " << c;
      EXPECT_EQ(together[c].messages, alone[c].messages) << "round " << round << ", call " << c;
      EXPECT_EQ(together[c].results, alone[c].results) << "round " << round << ", call " << c;
    }
  }
}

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

// The ids and distances of a distance walk, or nothing when it failed.
std::pair<std::vector<int64_t>, std::vector<double>> distances(marvot_network *net, int64_t start,
                                                               int32_t direction) {
  marvot_result *result = nullptr;
  if (marvot_distances(net, nullptr, start, direction, MARVOT_NO_LIMIT, &result) != MARVOT_OK) return {};
  size_t n = 0, m = 0;
  const int64_t *ids = marvot_result_ids(result, &n);
  const double *d = marvot_result_distances(result, &m);
  std::pair<std::vector<int64_t>, std::vector<double>> got{{ids, ids + n}, {d, d + m}};
  marvot_result_free(result);
  return got;
}

// Eight threads at once on a network that no distance has walked yet: one
// of them finds the arrival bits while the others walk without, and every
// answer is the one a network walked on one thread gives.
TEST(Threads, DistancesOnEightThreadsFromTheFirstAnswerAsOne) {
  std::vector<int64_t> ids;
  const std::string table = random_table(77, 4000, ids);
  NetworkPtr alone = open_text(table, 64, 1);
  NetworkPtr shared = open_text(table, 64, 3);
  ASSERT_TRUE(alone && shared);
  constexpr int kThreads = 8;
  constexpr int kStarts = 200;
  std::mt19937 rng(4);
  std::vector<int64_t> starts(kStarts);
  for (int64_t &s : starts) s = ids[rng() % ids.size()];
  std::vector<std::pair<std::vector<int64_t>, std::vector<double>>> expected;
  size_t reaches = 0;
  for (int k = 0; k < kStarts; ++k) {
    expected.push_back(distances(alone.get(), starts[static_cast<size_t>(k)], k % 2 == 0 ? MARVOT_UPSTREAM : MARVOT_DOWNSTREAM));
    reaches += expected.back().first.size();
  }
  EXPECT_GT(reaches, size_t{2 * kStarts});  // the walks go somewhere
  std::vector<int> mismatches(kThreads, 0);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < kStarts; ++i) {
        const int k = (i * 7 + t * 31) % kStarts;
        if (distances(shared.get(), starts[static_cast<size_t>(k)], k % 2 == 0 ? MARVOT_UPSTREAM : MARVOT_DOWNSTREAM) !=
            expected[static_cast<size_t>(k)])
          ++mismatches[static_cast<size_t>(t)];
      }
    });
  }
  for (std::thread &t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0) << "thread " << t;
}

}  // namespace
