// The distance functions of libmarvot, called as a program calls them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "marvot.h"

namespace {

// Checks distance and nearest queries, lengths reports and error statuses through the library's C
// calls alone. A network is opened first, lengths are then opened against it, and a query on both
// hands back a result whose arrays are read through accessors before it is freed. The first two
// tests share this small diamond: 1 parts to 2 and 3, which rejoin at 4, and the minor way through
// 3 is the shorter. The later tests use a three-reach chain and vary the lengths table and the id
// width instead.
const char kTable[] =
    "from_id,to_id,branch_level,flow_code\r\n"
    "55000100000001,55000100000002,0,709\r\n55000100000001,55000100000003,1,709\r\n"
    "55000100000002,55000100000004,0,709\r\n55000100000003,55000100000004,1,709\r\n";
// With these lengths the way from 1 to 4 through 2 costs 1 + 10 = 11 and through 3 costs 1 + 1 =
// 2, so an answer that kept to the main path would show at once.
const char kLengths[] =
    "reach_id,length\n55000100000001,1\n55000100000002,10\n55000100000003,1\n55000100000004,5\n";

// Holds one open network and its lengths for the span of a test. The constructor uses EXPECT
// because gtest's ASSERT macros return from the function, which a constructor cannot do. The
// destructor lets go in reverse order of opening, lengths before network.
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

// The ids are far above the 32-bit range, so getting them back whole shows that a network opened
// with null options keeps wide ids.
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
  // Rows come in order of distance, ties by id. Going up from 4, leaving it costs its own length,
  // 5, so 2 and 3 tie at 5 and 2 comes first; 1 is then 5 + 1 = 6 through 3, not 5 + 10 = 15
  // through 2.
  EXPECT_EQ(std::vector<int64_t>(ids, ids + n),
            (std::vector<int64_t>{55000100000004, 55000100000002, 55000100000003, 55000100000001}));
  EXPECT_EQ(std::vector<double>(d, d + m), (std::vector<double>{0, 5, 5, 6}));
  marvot_result_free(result);

  // One start of each kind: a reach of the network, an id in no link that is also a target, and 0,
  // which gets no answer.
  const int64_t starts[] = {55000100000001, 7, 0};
  const int64_t targets[] = {55000100000004, 7};
  ASSERT_EQ(marvot_nearest(o.net, o.lengths, starts, 3, targets, 2, MARVOT_DOWNSTREAM, 100, 1,
                           &result),
            MARVOT_OK);
  ids = marvot_result_ids(result, &n);
  d = marvot_result_distances(result, &m);
  const int64_t *offsets = marvot_result_offsets(result, &m);
  // There is one more offset than there are starts, and start i owns the rows from offsets[i] up
  // to offsets[i + 1]. Start 1 has row 0, start 7 has row 1 as its own target, and start 0 has the
  // empty range from 2 to 2. Here m is reused and now counts offsets, not distances.
  EXPECT_EQ(std::vector<int64_t>(offsets, offsets + m), (std::vector<int64_t>{0, 1, 2, 2}));
  EXPECT_EQ(std::vector<int64_t>(ids, ids + n), (std::vector<int64_t>{55000100000004, 7}));
  EXPECT_EQ(d[0], 2.0);
  marvot_result_free(result);
}

TEST(ApiDistances, BadArgumentsAndBadTablesGiveStatuses) {
  Opened o;
  marvot_result *result = nullptr;
  // Direction 3 is neither upstream nor downstream; the failed call must leave the result pointer
  // null.
  EXPECT_EQ(marvot_distances(o.net, o.lengths, 1, 3, 1, &result), MARVOT_DIRECTION_INVALID);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(marvot_distances(nullptr, nullptr, 1, MARVOT_UPSTREAM, 1, &result), MARVOT_INVALID_ARGUMENT);
  // Null lengths are allowed and mean that reaches are counted, so the NaN limit is what gets
  // reported here.
  EXPECT_EQ(marvot_distances(o.net, nullptr, 1, MARVOT_UPSTREAM, 0.0 / 0.0, &result),
            MARVOT_LIMIT_NAN);
  EXPECT_EQ(marvot_distances(o.net, nullptr, 1, MARVOT_UPSTREAM, 1, nullptr), MARVOT_INVALID_ARGUMENT);
  // A null array is refused when its count is 1. The next call passes null arrays with counts of
  // 0, which are accepted, so its k of 0 is the error that comes back.
  EXPECT_EQ(marvot_nearest(o.net, nullptr, nullptr, 1, nullptr, 0, MARVOT_UPSTREAM, 1, 1, &result),
            MARVOT_INVALID_ARGUMENT);
  EXPECT_EQ(marvot_nearest(o.net, nullptr, nullptr, 0, nullptr, 0, MARVOT_UPSTREAM, 1, 0, &result),
            MARVOT_K_ZERO);

  marvot_lengths *bad = nullptr;
  const char table[] = "reach_id,length\n55000100000001,-1\n";
  // A failed open still hands back an object, because that object carries the report; it has to be
  // freed like a good one. The size leaves out the literal's closing NUL.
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
  // Four reaches are zeroed: 1 for its negative length, and 2, 3 and 4 because the table has no
  // row for them.
  EXPECT_EQ(report.zeroed, 4);
  EXPECT_STREQ(report.warnings,
               "line 2: reach 55000100000001 has a negative length, -1: taken as 0\n"
               "reach 55000100000002 has no length: taken as 0\n"
               "reach 55000100000003 has no length: taken as 0\n"
               "reach 55000100000004 has no length: taken as 0\n");
  marvot_lengths_free(bad);
  // A file that cannot be opened is reported in the same way, through an object with an error
  // text.
  EXPECT_EQ(marvot_lengths_open(o.net, "/nonexistent/lengths.csv", 0, &bad), MARVOT_LENGTHS_INVALID);
  ASSERT_EQ(marvot_lengths_info(bad, &report), MARVOT_OK);
  EXPECT_STREQ(report.error, "cannot open the lengths table /nonexistent/lengths.csv");
  marvot_lengths_free(bad);
  EXPECT_STREQ(marvot_status_text(MARVOT_LENGTHS_INVALID), "the lengths table has an error");
}

// A lengths table in a file and the same bytes in memory give one answer:
// the same status, error, warnings and distances, 0x1A ending both.
TEST(ApiDistances, FileAndTextReadTheSameBytesAlike) {
  const char table[] =
      "from_id,to_id,branch_level,flow_code\r\n7,8,0,709\r\n8,9,0,709\r\n";
  // The 0x1A byte is put after the last row, before more text, inside a row and alone in the
  // table. In the fourth table it cuts off the row of 9. The literal in the fifth is split after
  // \x1A because a hex escape would otherwise take in the 5 that follows. The rest try a length
  // beyond the largest double, a malformed number and ids wider than the network's.
  const std::string tables[] = {
      "reach_id,length\r\n7,1\r\n8,2\r\n9,3\r\n",
      "reach_id,length\r\n7,1\r\n8,2\r\n9,3\r\n\x1A",
      "reach_id,length\r\n7,1\r\n8,2\r\n9,3\r\n\x1Agarbage,x\r\n",
      "reach_id,length\r\n7,1\r\n8,2\x1A\r\n9,3\r\n",
      "reach_id,length\r\n7,1\r\n8,2\r\n9,3\x1A" "5\r\n",
      "reach_id,length\r\n7,1\r\n8,1e309\r\n9,3\r\n",
      "reach_id,length\r\n7,1\r\n8,+-1\r\n9,3\r\n",
      "reach_id,length\r\n18446744073709551623,1\r\n8,2\r\n9,3\r\n",
      "reach_id,length\r\n4294967303,1\r\n8,2\r\n9,3\r\n",
      "\x1A",
  };
  // This must be a writable array, since mkstemp puts the real name in place of the X characters.
  char path[] = "/tmp/marvot-api-lengths-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  for (int32_t width : {32, 64}) {
    const marvot_options options{width, 1};
    marvot_network *net = nullptr;
    ASSERT_EQ(marvot_open_text(table, std::strlen(table), &options, &net), MARVOT_OK);
    for (const std::string &bytes : tables) {
      // Opening with "wb" empties the file first, so a short table keeps no tail of the longer one
      // before it. Closing it flushes the bytes before the library opens the path.
      std::FILE *f = std::fopen(path, "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
      marvot_lengths *from_file = nullptr;
      marvot_lengths *from_text = nullptr;
      const marvot_status file_status = marvot_lengths_open(net, path, 0, &from_file);
      const marvot_status text_status =
          marvot_lengths_open_text(net, bytes.data(), bytes.size(), 0, &from_text);
      const std::string what = std::to_string(width) + " bits, " + bytes;
      EXPECT_EQ(file_status, text_status) << what;
      marvot_lengths_report a, b;
      // Both reports are read whatever the status was, so tables that fail are compared as closely
      // as those that load.
      ASSERT_EQ(marvot_lengths_info(from_file, &a), MARVOT_OK);
      ASSERT_EQ(marvot_lengths_info(from_text, &b), MARVOT_OK);
      EXPECT_EQ(a.error == nullptr, b.error == nullptr) << what;
      if (a.error != nullptr && b.error != nullptr) {
        EXPECT_STREQ(a.error, b.error) << what;
      }
      EXPECT_STREQ(a.warnings, b.warnings) << what;
      EXPECT_EQ(a.unknown_ids, b.unknown_ids) << what;
      EXPECT_EQ(a.first_unknown_id, b.first_unknown_id) << what;
      // Distances are compared only when both opens succeeded, as lengths with an error answer no
      // query. For the first table the walk down from 7 gives 0, 1 and 1 + 2 = 3; the length of 9
      // is never added, because nothing lies beyond it.
      if (file_status == MARVOT_OK && text_status == MARVOT_OK) {
        marvot_result *ra = nullptr, *rb = nullptr;
        ASSERT_EQ(marvot_distances(net, from_file, 7, MARVOT_DOWNSTREAM, MARVOT_NO_LIMIT, &ra), MARVOT_OK);
        ASSERT_EQ(marvot_distances(net, from_text, 7, MARVOT_DOWNSTREAM, MARVOT_NO_LIMIT, &rb), MARVOT_OK);
        size_t na = 0, nb = 0;
        const double *da = marvot_result_distances(ra, &na);
        const double *db = marvot_result_distances(rb, &nb);
        EXPECT_EQ(std::vector<double>(da, da + na), std::vector<double>(db, db + nb)) << what;
        marvot_result_free(ra);
        marvot_result_free(rb);
      }
      marvot_lengths_free(from_file);
      marvot_lengths_free(from_text);
    }
    marvot_close(net);
  }
  std::remove(path);
}

// Lengths ids are read as the network reads its ids: 2^64 + 7 names reach 7
// at either width, 2^32 + 7 only on a 32-bit network.
TEST(ApiDistances, LengthsIdsAreReadAsTheNetworkReadsThem) {
  const char table[] =
      "from_id,to_id,branch_level,flow_code\r\n7,8,0,709\r\n8,9,0,709\r\n";
  // Ids wrap to the network's width. At 32 bits, 4294967303 - 2^32 = 7 and -4294967289 + 2^32 = 7.
  // At 64 bits 4294967303 fits as it stands and is another id, which leaves 7 without a length.
  const struct {
    int32_t width;
    const char *id;
    const char *error;  // null: the table is good, and 7 has length 4
  } rows[] = {
      {64, "18446744073709551623", nullptr},
      {32, "18446744073709551623", nullptr},
      {32, "4294967303", nullptr},
      {64, "4294967303", "reach 7 has no length"},
      {32, "-4294967289", nullptr},
  };
  for (const auto &row : rows) {
    const marvot_options options{row.width, 1};
    marvot_network *net = nullptr;
    ASSERT_EQ(marvot_open_text(table, std::strlen(table), &options, &net), MARVOT_OK);
    // Reaches 8 and 9 are given lengths in each case, so 7 is the only one that can lack one.
    const std::string text = std::string("reach_id,length\n") + row.id + ",4\n8,1\n9,1\n";
    marvot_lengths *lengths = nullptr;
    const marvot_status status = marvot_lengths_open_text(net, text.data(), text.size(), 0, &lengths);
    marvot_lengths_report report;
    ASSERT_EQ(marvot_lengths_info(lengths, &report), MARVOT_OK);
    const std::string what = std::to_string(row.width) + " bits, " + row.id;
    if (row.error == nullptr) {
      EXPECT_EQ(status, MARVOT_OK) << what << ": " << (report.error ? report.error : "");
      marvot_result *result = nullptr;
      ASSERT_EQ(marvot_distances(net, lengths, 7, MARVOT_DOWNSTREAM, MARVOT_NO_LIMIT, &result), MARVOT_OK);
      size_t n = 0;
      const double *d = marvot_result_distances(result, &n);
      ASSERT_EQ(n, 3u) << what;
      // The second row is reach 8, whose distance is the length of 7. A 4 here shows that the row
      // with the wrapped id was credited to 7.
      EXPECT_EQ(d[1], 4.0) << what;
      marvot_result_free(result);
    } else {
      EXPECT_EQ(status, MARVOT_LENGTHS_INVALID) << what;
      EXPECT_STREQ(report.error, row.error) << what;
    }
    marvot_lengths_free(lengths);
    marvot_close(net);
  }
}

}  // namespace
