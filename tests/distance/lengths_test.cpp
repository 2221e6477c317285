// The lengths table: its errors, each with its exact text, the lenient
// rule's warnings, and ids the network does not hold.
#include <gtest/gtest.h>

#include <cstdio>

#include "distance/distance.h"
#include "distance_support.h"

namespace {

// Reaches 7, 8, 9 and the network's reach 0.
const char kRows[] = "7,8,0,709\r\n8,9,0,709\r\n0,7,0,709\r\n";

// One table that must be refused, with the whole error expected for it. The table is a C string,
// so a row can hold a 0x1A byte but not a zero byte, which would cut it short.
struct BadTable {
  const char *name;
  const char *table;
  const char *error;
};

const BadTable kBadTables[] = {
    {"empty", "", "the lengths table is empty"},
    {"blank lines only", "\r\n\n  \r\n", "the lengths table is empty"},
    {"header alone", "reach_id,length\r\n", "the lengths table holds no length, only its header"},
    {"wrong header", "id,len\n7,1\n", "line 1: expected the header reach_id,length, found \"id,len\""},
    {"negative", "reach_id,length\n7,1\n8,-2.5\n9,1\n",
     "line 3: reach 8 has a negative length, -2.5"},
    {"not a number", "reach_id,length\n7,1\n8,abc\n9,1\n",
     "line 3: reach 8 has a length that is not a number, \"abc\""},
    {"empty length", "reach_id,length\n7,\n8,1\n9,1\n",
     "line 2: reach 7 has a length that is not a number, \"\""},
    {"infinite", "reach_id,length\n7,inf\n8,1\n9,1\n",
     "line 2: reach 7 has a length that is not a number, \"inf\""},
    {"missing reach", "reach_id,length\n7,1\n", "reach 8 has no length (and 1 more reach)"},
    {"one missing", "reach_id,length\n7,1\n9,2\n", "reach 8 has no length"},
    {"duplicate", "reach_id,length\n7,1\n\n8,2\n7,3\n9,1\n",
     "lines 2 and 5: reach 7 has two lengths"},
    {"duplicate unknown id", "reach_id,length\n7,1\n8,1\n9,1\n50,1\n50,2\n",
     "lines 5 and 6: reach 50 has two lengths"},
    {"three fields", "reach_id,length\n7,1,2\n", "line 2: expected reach_id,length, found \"7,1,2\""},
    {"one field", "reach_id,length\n7\n", "line 2: expected reach_id,length, found \"7\""},
    {"id not a number", "reach_id,length\nx7,1\n", "line 2: expected reach_id,length, found \"x7,1\""},
    {"id with two signs", "reach_id,length\n+-7,1\n", "line 2: expected reach_id,length, found \"+-7,1\""},
    {"id with a sign alone", "reach_id,length\n-,1\n", "line 2: expected reach_id,length, found \"-,1\""},
    {"length with two signs", "reach_id,length\n7,1\n8,+-1\n9,1\n",
     "line 3: reach 8 has a length that is not a number, \"+-1\""},
    {"length signed twice the other way", "reach_id,length\n7,-+1\n",
     "line 2: reach 7 has a length that is not a number, \"-+1\""},
    {"length of two pluses", "reach_id,length\n7,++1\n",
     "line 2: reach 7 has a length that is not a number, \"++1\""},
    {"length past the largest double", "reach_id,length\n7,1\n8,1e309\n9,1\n",
     "line 3: reach 8 has a length out of range, 1e309"},
    {"length below the smallest double", "reach_id,length\n7,1e-400\n",
     "line 2: reach 7 has a length out of range, 1e-400"},
    {"negative length past the range", "reach_id,length\n7,-1e309\n",
     "line 2: reach 7 has a length out of range, -1e309"},
    {"a 0x1A byte ends the table", "reach_id,length\n7,1\n8,1\x1A\n9,1\n",
     "reach 9 has no length"},
    {"a 0x1A byte before the header", "\x1Areach_id,length\n7,1\n", "the lengths table is empty"},
};

TEST(ReachLengths, BadTablesGiveTheirError) {
  Network net;
  build_from_rows(kRows, net);
  for (const BadTable &row : kBadTables) {
    // Made anew for each row, so an error left by the row before cannot pass for this one's.
    ReachLengths lengths;
    const std::string text = row.table;
    // The default rules are the strict ones. EXPECT rather than ASSERT lets the remaining rows run
    // after one fails.
    EXPECT_FALSE(read_reach_lengths(text.data(), text.size(), net, LengthRules{}, lengths))
        << row.name;
    EXPECT_EQ(lengths.error, row.error) << row.name;
  }
}

TEST(ReachLengths, GoodTableGivesEveryReachItsLength) {
  Network net;
  build_from_rows(kRows, net);
  const std::string text = "\r\nreach_id,length\r\n 9 , 0.25 \r\n+7,3\r\n\r\n8,1e3\r\n0,4\r\n55,2\r\n-3,1\r\n";
  ReachLengths lengths;
  ASSERT_TRUE(read_reach_lengths(text.data(), text.size(), net, LengthRules{}, lengths))
      << lengths.error;
  // Lengths are stored by the index find_reach gives, not by id or by line.
  EXPECT_EQ(lengths.length[find_reach(net, 7)], 3.0);
  EXPECT_EQ(lengths.length[find_reach(net, 8)], 1000.0);
  EXPECT_EQ(lengths.length[find_reach(net, 9)], 0.25);
  // Reach 0 is no reach: counted with the ids the network does not hold.
  EXPECT_EQ(lengths.unknown_ids, 3);
  EXPECT_EQ(lengths.first_unknown_line, 7);
  EXPECT_EQ(lengths.first_unknown_id, 0);
  EXPECT_EQ(lengths.zeroed, 0);
  EXPECT_TRUE(lengths.warnings.empty());
}

// Ids as the flow table reads them: digits of any count modulo 2^64, so a
// 20-digit id names the reach its value modulo 2^64 is.
TEST(ReachLengths, TwentyDigitIdsAreReadModuloTwoToThe64) {
  Network net;
  build_from_rows(kRows, net);
  // 2^64 + 7, 2^64 * 3 + 8, and -(2^64 - 9) = 9 modulo 2^64.
  const std::string text =
      "reach_id,length\n18446744073709551623,1\n55340232221128654856,2\n-18446744073709551607,3\n"
      "99999999999999999999,4\n";
  ReachLengths lengths;
  ASSERT_TRUE(read_reach_lengths(text.data(), text.size(), net, LengthRules{}, lengths))
      << lengths.error;
  EXPECT_EQ(lengths.length[find_reach(net, 7)], 1.0);
  EXPECT_EQ(lengths.length[find_reach(net, 8)], 2.0);
  EXPECT_EQ(lengths.length[find_reach(net, 9)], 3.0);
  EXPECT_EQ(lengths.unknown_ids, 1);  // 10^20 - 1 modulo 2^64
  // 5 * 2^64 is 92233720368547758080; taken from 99999999999999999999 it leaves this value, which
  // is below 2^63 and so stays positive as a signed id.
  EXPECT_EQ(lengths.first_unknown_id, 7766279631452241919);
}

TEST(ReachLengths, LenientRuleTakesZeroAndWarns) {
  Network net;
  build_from_rows(kRows, net);
  const std::string text = "reach_id,length\n7,-1\n8,nope\n9,1e999\n";
  ReachLengths lengths;
  LengthRules rules;
  rules.missing_as_zero = true;
  ASSERT_TRUE(read_reach_lengths(text.data(), text.size(), net, rules, lengths)) << lengths.error;
  const std::vector<std::string> expected = {
      "line 2: reach 7 has a negative length, -1: taken as 0",
      "line 3: reach 8 has a length that is not a number, \"nope\": taken as 0",
      "line 4: reach 9 has a length out of range, 1e999: taken as 0",
  };
  EXPECT_EQ(lengths.warnings, expected);
  EXPECT_EQ(lengths.zeroed, 3);
  for (int64_t id : {7, 8, 9}) EXPECT_EQ(lengths.length[find_reach(net, id)], 0.0) << id;
  // Reach 7 gives a line warning and reach 9 has no line at all; the warning for the absent reach
  // comes last, which is why back() finds it.
  const std::string short_of_one = "reach_id,length\n7,-1\n8,2\n";
  ASSERT_TRUE(read_reach_lengths(short_of_one.data(), short_of_one.size(), net, rules, lengths));
  EXPECT_EQ(lengths.warnings.back(), "reach 9 has no length: taken as 0");
  // Duplicates stay errors under the lenient rule.
  const std::string twice = "reach_id,length\n7,1\n7,1\n";
  // Both lines give the same length, 1, and it is still an error; reaches 8 and 9, absent here, do
  // not hide it.
  EXPECT_FALSE(read_reach_lengths(twice.data(), twice.size(), net, rules, lengths));
  EXPECT_EQ(lengths.error, "lines 2 and 3: reach 7 has two lengths");
}

TEST(ReachLengths, FileIsReadLikeText) {
  Network net;
  build_from_rows(kRows, net);
  // An array and not a pointer to a literal, because mkstemp writes the chosen name over the X's.
  char path[] = "/tmp/marvot-lengths-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The stream takes over the descriptor, so fclose closes both; it also flushes the text, which
  // must be in the file before the table is loaded.
  std::FILE *f = fdopen(fd, "wb");
  std::fputs("reach_id,length\r\n7,1\r\n8,2\r\n9,x\r\n", f);
  std::fclose(f);
  ReachLengths lengths;
  EXPECT_FALSE(load_reach_lengths(path, net, LengthRules{}, lengths));
  EXPECT_EQ(lengths.error, "line 4: reach 9 has a length that is not a number, \"x\"");
  std::remove(path);
  EXPECT_FALSE(load_reach_lengths(path, net, LengthRules{}, lengths));
  EXPECT_EQ(lengths.error, std::string("cannot open the lengths table ") + path);
}

}  // namespace
