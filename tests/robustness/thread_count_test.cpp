// A call gives the same files, byte for byte, whatever threads it loads
// with: the records come out in one load order, the reaches get one
// numbering, and the results are formatted in one order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "marvot_navigate.h"
#include "test_support.h"

namespace {

// Sets MARVOT_THREADS for the life of the object, and puts back what was.
class ThreadsSetting {
 public:
  explicit ThreadsSetting(const std::string &value) {
    const char *was = std::getenv("MARVOT_THREADS");
    had_ = was != nullptr;
    if (had_) old_ = was;
    setenv("MARVOT_THREADS", value.c_str(), 1);
  }
  ~ThreadsSetting() {
    if (had_) setenv("MARVOT_THREADS", old_.c_str(), 1);
    else unsetenv("MARVOT_THREADS");
  }

 private:
  bool had_ = false;
  std::string old_;
};

// A braided random network of some megabytes, so that every thread count
// cuts it into many pieces: ids of every sign, reach 0, links of other
// codes, blank, short and CR-less lines among the rest.
std::string random_table(uint64_t seed, int links) {
  std::string bytes = "from_id,to_id,branch_level,flow_code\r\n";
  uint64_t x = seed;
  auto next = [&x] { return x = x * 6364136223846793005ull + 1442695040888963407ull; };
  for (int i = 1; i < links; ++i) {
    const uint64_t r = next();
    // Mostly a tree (each reach drains to an earlier one), with braids.
    const int to = r % 41 == 0 ? static_cast<int>(next() % static_cast<uint64_t>(links)) : static_cast<int>(r % static_cast<uint64_t>(i));
    auto id = [](int k) { return k == 7 ? int64_t{0} : (k % 3 == 0 ? -int64_t{k} * 7919 : int64_t{k} * 104729); };
    const int level = static_cast<int>((r >> 20) % 4 == 0 ? (r >> 24) % 3 : 0);
    const int code = (r >> 30) % 97 == 0 ? 710 : ((r >> 30) % 89 == 0 ? 714 : 709);
    if ((r >> 40) % 151 == 0) bytes += "\r\n";
    if ((r >> 40) % 173 == 0) bytes += "1,2,3\r\n";
    bytes += std::to_string(id(i)) + "," + std::to_string(id(to)) + "," + std::to_string(level) + "," +
             std::to_string(code) + ((r >> 50) % 5 == 0 ? "\n" : "\r\n");
  }
  return bytes;
}

struct Outcome {
  int32_t status;
  std::string messages;
  std::string results;
};

Outcome call_with(const std::string &threads, const ScratchDir &scratch, const std::string &request) {
  ThreadsSetting setting(threads);
  Outcome o;
  o.status = drainnavigation(request.c_str());
  o.messages = read_file(scratch.path + "t.out");
  o.results = read_file(scratch.path + "net/results.txt");
  return o;
}

TEST(ThreadCount, EveryCountWritesTheFilesOneThreadWrites) {
  ScratchDir scratch;
  write_file(scratch.path + "net/dflow.txt", random_table(11, 200000));
  // Starts near the root (a large N03) and far out (long N01 and N04).
  for (const char *start : {"104729", "-7919", "0", "20943800", "123"}) {
    for (const char *checks : {"N01N02N03N04", "N03", "N04"}) {
      const Fields f{checks, start, "t", "net/", "data", scratch.path};
      const Outcome one = call_with("1", scratch, f.request());
      ASSERT_EQ(one.status, 0) << checks << " from " << start;
      for (const char *threads : {"2", "3", "8"}) {
        const Outcome many = call_with(threads, scratch, f.request());
        EXPECT_EQ(many.status, one.status) << threads << " threads, " << checks << " from " << start;
        EXPECT_TRUE(many.messages == one.messages) << threads << " threads, " << checks << " from " << start;
        EXPECT_TRUE(many.results == one.results) << threads << " threads, " << checks << " from " << start;
      }
    }
  }
}

}  // namespace
