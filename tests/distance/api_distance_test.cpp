// The distance functions of libmarvot, called as a program calls them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "marvot.h"

namespace {

const char kTable[] =
    "from_id,to_id,branch_level,flow_code\r\n"
    "55000100000001,55000100000002,0,709\r\n55000100000001,55000100000003,1,709\r\n"
    "55000100000002,55000100000004,0,709\r\n55000100000003,55000100000004,1,709\r\n";
const char kLengths[] =
    "reach_id,length\n55000100000001,1\n55000100000002,10\n55000100000003,1\n55000100000004,5\n";

struct Opened {
  marvot_network *net = nullptr;
  marvot_lengths *lengths = nullptr;
  Opened() {
    EXPECT_EQ(marvot_open_text(kTable, std::strlen(kTable), nullptr, &net), MARVOT_OK);
    EXPECT_EQ(marvot_lengths_open_text(net, kLengths, std::strlen(kLengths), 0, &lengths), MARVOT_OK);
  }
  ~Opened() {
    marvot_lengths_free(lengths);
    marvot_close(net);
  }
};

TEST(ApiDistances, DistancesAndNearestWithFourteenDigitIds) {
  Opened o;
  marvot_result *result = nullptr;
  ASSERT_EQ(marvot_distances(o.net, o.lengths, 55000100000004, MARVOT_UPSTREAM, MARVOT_NO_LIMIT,
                             &result),
            MARVOT_OK);
  size_t n = 0, m = 0;
  const int64_t *ids = marvot_result_ids(result, &n);
  const double *d = marvot_result_distances(result, &m);
  ASSERT_EQ(n, 4u);
  ASSERT_EQ(m, 4u);
  EXPECT_EQ(std::vector<int64_t>(ids, ids + n),
            (std::vector<int64_t>{55000100000004, 55000100000002, 55000100000003, 55000100000001}));
  EXPECT_EQ(std::vector<double>(d, d + m), (std::vector<double>{0, 5, 5, 6}));
  marvot_result_free(result);

  const int64_t starts[] = {55000100000001, 7, 0};
  const int64_t targets[] = {55000100000004, 7};
  ASSERT_EQ(marvot_nearest(o.net, o.lengths, starts, 3, targets, 2, MARVOT_DOWNSTREAM, 100, 1,
                           &result),
            MARVOT_OK);
  ids = marvot_result_ids(result, &n);
  d = marvot_result_distances(result, &m);
  const int64_t *offsets = marvot_result_offsets(result, &m);
  EXPECT_EQ(std::vector<int64_t>(offsets, offsets + m), (std::vector<int64_t>{0, 1, 2, 2}));
  EXPECT_EQ(std::vector<int64_t>(ids, ids + n), (std::vector<int64_t>{55000100000004, 7}));
  EXPECT_EQ(d[0], 2.0);
  marvot_result_free(result);
}

TEST(ApiDistances, BadArgumentsAndBadTablesGiveStatuses) {
  Opened o;
  marvot_result *result = nullptr;
  EXPECT_EQ(marvot_distances(o.net, o.lengths, 1, 3, 1, &result), MARVOT_DIRECTION_INVALID);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(marvot_distances(nullptr, nullptr, 1, MARVOT_UPSTREAM, 1, &result), MARVOT_INVALID_ARGUMENT);
  EXPECT_EQ(marvot_distances(o.net, nullptr, 1, MARVOT_UPSTREAM, 0.0 / 0.0, &result),
            MARVOT_LIMIT_NAN);
  EXPECT_EQ(marvot_distances(o.net, nullptr, 1, MARVOT_UPSTREAM, 1, nullptr), MARVOT_INVALID_ARGUMENT);
  EXPECT_EQ(marvot_nearest(o.net, nullptr, nullptr, 1, nullptr, 0, MARVOT_UPSTREAM, 1, 1, &result),
            MARVOT_INVALID_ARGUMENT);
  EXPECT_EQ(marvot_nearest(o.net, nullptr, nullptr, 0, nullptr, 0, MARVOT_UPSTREAM, 1, 0, &result),
            MARVOT_K_ZERO);

  marvot_lengths *bad = nullptr;
  const char table[] = "reach_id,length\n55000100000001,-1\n";
  ASSERT_EQ(marvot_lengths_open_text(o.net, table, sizeof table - 1, 0, &bad), MARVOT_LENGTHS_INVALID);
  marvot_lengths_report report;
  ASSERT_EQ(marvot_lengths_info(bad, &report), MARVOT_OK);
  EXPECT_STREQ(report.error, "line 2: reach 55000100000001 has a negative length, -1");
  // Lengths with an error serve no query.
  EXPECT_EQ(marvot_distances(o.net, bad, 55000100000001, MARVOT_UPSTREAM, 1, &result),
            MARVOT_LENGTHS_INVALID);
  marvot_lengths_free(bad);
  ASSERT_EQ(marvot_lengths_open_text(o.net, table, sizeof table - 1, MARVOT_MISSING_LENGTH_ZERO, &bad),
            MARVOT_OK);
  ASSERT_EQ(marvot_lengths_info(bad, &report), MARVOT_OK);
  EXPECT_EQ(report.error, nullptr);
  EXPECT_EQ(report.zeroed, 4);
  EXPECT_STREQ(report.warnings,
               "line 2: reach 55000100000001 has a negative length, -1: taken as 0\n"
               "reach 55000100000002 has no length: taken as 0\n"
               "reach 55000100000003 has no length: taken as 0\n"
               "reach 55000100000004 has no length: taken as 0\n");
  marvot_lengths_free(bad);
  EXPECT_EQ(marvot_lengths_open(o.net, "/nonexistent/lengths.csv", 0, &bad), MARVOT_LENGTHS_INVALID);
  ASSERT_EQ(marvot_lengths_info(bad, &report), MARVOT_OK);
  EXPECT_STREQ(report.error, "cannot open the lengths table /nonexistent/lengths.csv");
  marvot_lengths_free(bad);
  EXPECT_STREQ(marvot_status_text(MARVOT_LENGTHS_INVALID), "the lengths table has an error");
}

}  // namespace
