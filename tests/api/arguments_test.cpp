// Each argument at fault gives its own status, the same from every
// function that takes it, and the result stays null; counts past any
// storage are a status too, never an internal error; ids outside a 32-bit
// network's width are refused where nothing promised wrapping; the thread
// count is chosen once at open.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "api_support.h"

namespace {

// 11 to 12 to 13 is the main path, and 16 to 15 to 13 joins it; kLengths gives a length to each of
// these five reaches.
const std::string kTable =
    "from_id,to_id,branch_level,flow_code\r\n"
    "11,12,0,709\r\n12,13,0,709\r\n15,13,1,709\r\n16,15,0,709\r\n";
const std::string kLengths = "reach_id,length\n11,1\n12,2\n13,3\n15,5\n16,6\n";

// Holds lengths read for one network and frees them at the end of its scope. The status is
// dropped, since for a text with an error the object is still wanted: its use in a distance call
// is what gets tested. Do not copy one, as both copies would free the same object.
struct Lengths {
  marvot_lengths *held = nullptr;
  Lengths(marvot_network *net, const std::string &text, uint32_t flags = 0) {
    marvot_lengths_open_text(net, text.data(), text.size(), flags, &held);
  }
  ~Lengths() { marvot_lengths_free(held); }
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// 2^61 ids of 8 bytes are 2^64 bytes, which wraps to 0 in a 64-bit size_t; a byte size worked out
// without a check would look small.
constexpr size_t kHuge = size_t{1} << 61;

TEST(Arguments, EachFaultHasItsStatus) {
  NetworkPtr net = open_text(kTable, 32);
  NetworkPtr other = open_text(kTable, 32);
  ASSERT_TRUE(net && other);
  marvot_network *n = net.get();
  Lengths good(n, kLengths);
  Lengths theirs(other.get(), kLengths);
  Lengths broken(n, "reach_id,length\n11,x\n");
  ASSERT_NE(good.held, nullptr);
  const int64_t starts[] = {13, 16};
  const int64_t targets[] = {11};
  // The first id is in range and the second is not, so a check of the first alone would miss it.
  const int64_t wide[] = {13, int64_t{1} << 32};
  const int64_t below[] = {int64_t{INT32_MIN} - 1};
  marvot_result *result = nullptr;
  // Each of the three lambdas points result at a non-null address before its call, so the null
  // seen afterwards was written by that call and not by the one before.
  auto distances = [&](const marvot_lengths *l, int64_t start, int32_t dir, double max) {
    result = reinterpret_cast<marvot_result *>(&result);  // must be overwritten
    const marvot_status status = marvot_distances(n, l, start, dir, max, &result);
    EXPECT_EQ(result, nullptr) << marvot_status_name(status);
    return status;
  };
  auto nearest = [&](const marvot_lengths *l, const int64_t *s, size_t count, const int64_t *t,
                     size_t tcount, int32_t dir, double max, uint32_t k) {
    result = reinterpret_cast<marvot_result *>(&result);
    const marvot_status status = marvot_nearest(n, l, s, count, t, tcount, dir, max, k, &result);
    EXPECT_EQ(result, nullptr) << marvot_status_name(status);
    return status;
  };
  auto batch = [&](const int64_t *s, size_t count, uint32_t walks) {
    result = reinterpret_cast<marvot_result *>(&result);
    const marvot_status status = marvot_navigate_batch(n, s, count, walks, &result);
    EXPECT_EQ(result, nullptr) << marvot_status_name(status);
    return status;
  };
  struct Row {
    const char *what;
    marvot_status got;
    marvot_status want;
  };
  // Apart from the fault named, the rows pass values that are in order, and null stands for no
  // lengths. starts has two elements even where the count is 2^61 or SIZE_MAX, so the count must
  // be refused before the array is read.
  const Row rows[] = {
      {"distances: NaN limit", distances(nullptr, 13, MARVOT_UPSTREAM, kNaN), MARVOT_LIMIT_NAN},
      {"nearest: NaN limit", nearest(nullptr, starts, 2, targets, 1, MARVOT_UPSTREAM, kNaN, 1),
       MARVOT_LIMIT_NAN},
      {"distances: direction 0", distances(nullptr, 13, 0, 1), MARVOT_DIRECTION_INVALID},
      {"distances: direction 3", distances(nullptr, 13, 3, 1), MARVOT_DIRECTION_INVALID},
      {"nearest: direction -1", nearest(nullptr, starts, 2, targets, 1, -1, 1, 1),
       MARVOT_DIRECTION_INVALID},
      {"nearest: k = 0", nearest(nullptr, starts, 2, targets, 1, MARVOT_UPSTREAM, 1, 0),
       MARVOT_K_ZERO},
      {"distances: lengths of another network", distances(theirs.held, 13, MARVOT_UPSTREAM, 1),
       MARVOT_LENGTHS_OTHER_NETWORK},
      {"nearest: lengths of another network",
       nearest(theirs.held, starts, 2, targets, 1, MARVOT_UPSTREAM, 1, 1),
       MARVOT_LENGTHS_OTHER_NETWORK},
      {"distances: lengths with an error", distances(broken.held, 13, MARVOT_UPSTREAM, 1),
       MARVOT_LENGTHS_INVALID},
      {"nearest: lengths with an error",
       nearest(broken.held, starts, 2, targets, 1, MARVOT_UPSTREAM, 1, 1), MARVOT_LENGTHS_INVALID},
      {"batch: 2^61 starts", batch(starts, kHuge, MARVOT_N01), MARVOT_COUNT_TOO_LARGE},
      {"batch: SIZE_MAX starts", batch(starts, SIZE_MAX, MARVOT_N01), MARVOT_COUNT_TOO_LARGE},
      {"nearest: 2^61 starts", nearest(nullptr, starts, kHuge, targets, 1, MARVOT_UPSTREAM, 1, 1),
       MARVOT_COUNT_TOO_LARGE},
      {"nearest: 2^61 targets", nearest(nullptr, starts, 2, targets, kHuge, MARVOT_UPSTREAM, 1, 1),
       MARVOT_COUNT_TOO_LARGE},
      {"distances: start 2^32 on 32 bits", distances(nullptr, int64_t{1} << 32, MARVOT_UPSTREAM, 1),
       MARVOT_ID_OUTSIDE_WIDTH},
      {"distances: start 2^31 on 32 bits", distances(nullptr, int64_t{1} << 31, MARVOT_UPSTREAM, 1),
       MARVOT_ID_OUTSIDE_WIDTH},
      {"nearest: a start past 2^31", nearest(nullptr, wide, 2, targets, 1, MARVOT_UPSTREAM, 1, 1),
       MARVOT_ID_OUTSIDE_WIDTH},
      {"nearest: a target below -2^31",
       nearest(nullptr, starts, 2, below, 1, MARVOT_UPSTREAM, 1, 1), MARVOT_ID_OUTSIDE_WIDTH},
      {"batch: unknown walk bits", batch(starts, 2, 32), MARVOT_INVALID_ARGUMENT},
      {"nearest: null starts", nearest(nullptr, nullptr, 1, targets, 1, MARVOT_UPSTREAM, 1, 1),
       MARVOT_INVALID_ARGUMENT},
  };
  for (const Row &row : rows) {
    // Names are compared, so a failure prints them instead of two numbers.
    EXPECT_STREQ(marvot_status_name(row.got), marvot_status_name(row.want)) << row.what;
  }
  // Two faults at once: the first checked gives the status.
  EXPECT_EQ(distances(nullptr, 13, 3, kNaN), MARVOT_DIRECTION_INVALID);
  // Three faults here: a count of 2^61, an id past the width and a k of 0. k is looked at before
  // the starts.
  EXPECT_EQ(nearest(nullptr, wide, kHuge, targets, 1, MARVOT_UPSTREAM, 1, 0), MARVOT_K_ZERO);

  // The edges of the width are in it.
  const int64_t edges[] = {INT32_MIN, INT32_MAX};
  // Neither id is a reach of the table, which is no error: the width decides, not whether the
  // network has the id.
  ASSERT_EQ(marvot_nearest(n, good.held, edges, 2, edges, 2, MARVOT_UPSTREAM, 1, 1, &result),
            MARVOT_OK);
  marvot_result_free(result);
  ASSERT_EQ(marvot_distances(n, good.held, INT32_MIN, MARVOT_UPSTREAM, 1, &result), MARVOT_OK);
  marvot_result_free(result);
}

// A wrong lengths flag is refused, and the lengths pointer stays null.
TEST(Arguments, UnknownLengthsFlagsAreRefused) {
  NetworkPtr net = open_text(kTable, 64);
  ASSERT_TRUE(net);
  // Filled with its own address, so that null afterwards means the call wrote it.
  marvot_lengths *lengths = reinterpret_cast<marvot_lengths *>(&lengths);
  EXPECT_EQ(marvot_lengths_open_text(net.get(), kLengths.data(), kLengths.size(), 2, &lengths),
            MARVOT_INVALID_ARGUMENT);
  EXPECT_EQ(lengths, nullptr);
}

// A navigation keeps the promise of its header: at width 32 a start is
// taken modulo 2^32, in a batch as alone; only the distance calls refuse.
TEST(Arguments, NavigationsOnThirtyTwoBitsStillWrapTheirStarts) {
  NetworkPtr net = open_text(kTable, 32);
  ASSERT_TRUE(net);
  // 4294967309, which is 13 modulo 2^32.
  const int64_t wrapped = (int64_t{1} << 32) + 13;
  EXPECT_EQ(walk(net.get(), wrapped, MARVOT_N03).ids, walk(net.get(), 13, MARVOT_N03).ids);
  EXPECT_EQ(walk(net.get(), wrapped, MARVOT_N03).ids, (std::vector<int64_t>{13, 12, 11, 15, 16}));
  const int64_t starts[] = {wrapped, 13};
  marvot_result *result = nullptr;
  ASSERT_EQ(marvot_navigate_batch(net.get(), starts, 2, MARVOT_N02, &result), MARVOT_OK);
  size_t count = 0;
  const int64_t *ids = marvot_result_ids(result, &count);
  EXPECT_EQ(std::vector<int64_t>(ids, ids + count), (std::vector<int64_t>{13, 12, 11, 13, 12, 11}));
  marvot_result_free(result);
  // result still holds the address just freed, so the null expected below has to come from this
  // call.
  EXPECT_EQ(marvot_distances(net.get(), nullptr, wrapped, MARVOT_UPSTREAM, 1, &result),
            MARVOT_ID_OUTSIDE_WIDTH);
  EXPECT_EQ(result, nullptr);
}

int threads_of(const marvot_network *net) {
  marvot_info info;
  // If the call fails without writing, the count read below is 0, which no row expects. The check
  // is an EXPECT because gtest's ASSERT macros work only in functions returning void.
  std::memset(&info, 0, sizeof info);
  EXPECT_EQ(marvot_network_info(net, &info), MARVOT_OK);
  return info.threads;
}

// The thread count is chosen at open, at most 16, and kept: the
// environment read then is not read again.
TEST(Arguments, TheThreadCountIsChosenOnceAndCapped) {
  // A count asked for above 0 wins over the environment, as 3 with "7" gives 3; with 0 the
  // environment decides, as "5" gives 5. Both are cut to 16: 17 and "40" give 16.
  struct Row {
    int32_t asked;
    const char *environment;
    int want;
  } rows[] = {
      {10000, "", 16}, {16, "", 16}, {17, "", 16}, {INT32_MAX, "", 16}, {1, "", 1},
      {3, "7", 3},     {0, "5", 5},  {0, "40", 16}, {0, "1", 1},
  };
  for (const Row &row : rows) {
    set_environment("MARVOT_THREADS", row.environment);
    NetworkPtr net = open_text(kTable, 64, row.asked);
    ASSERT_TRUE(net);
    // No row wants 2, so a count read from the environment after the open would show in either
    // check below.
    set_environment("MARVOT_THREADS", "2");
    EXPECT_EQ(threads_of(net.get()), row.want) << row.asked << " with " << row.environment;
    // A query after the environment changed answers on the same network.
    const int64_t starts[] = {13};
    const int64_t targets[] = {11};
    marvot_result *result = nullptr;
    EXPECT_EQ(marvot_nearest(net.get(), nullptr, starts, 1, targets, 1, MARVOT_UPSTREAM,
                             MARVOT_NO_LIMIT, 1, &result),
              MARVOT_OK);
    marvot_result_free(result);
    EXPECT_EQ(threads_of(net.get()), row.want);
  }
  // Cleared so that tests run later in the same process do not see the last value.
  set_environment("MARVOT_THREADS", "");
}

}  // namespace
