// A table of numeric columns is read in pieces on the threads: the values,
// the ids the network lacks and the first error, with its line, are the
// ones a reading in order gives, wherever the pieces are cut.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "attribute_reference.h"
#include "test_network.h"
#include "attributes/attributes.h"

namespace {

constexpr int64_t kReaches = 120000;  // rows of ~50 bytes: several pieces of a megabyte

// A chain of reaches 1 .. kReaches, and a table of two columns for it,
// one row a line after the header (line 1): reach k is on line k + 1.
struct LongTable {
  Network net;
  std::vector<std::string> lines;
  LongTable() {
    std::vector<ref::AttrLink> links;
    for (int64_t i = 1; i < kReaches; ++i) links.push_back({i, i + 1, 0, 709});
    build_test_network(ref::flow_text(links), net);
    lines.push_back("reach_id,rain,pop");
    char row[96];
    for (int64_t i = 1; i <= kReaches; ++i) {
      std::snprintf(row, sizeof row, "%lld,%.17g,%.17g", static_cast<long long>(i), 1.0 / static_cast<double>(i),
                    static_cast<double>(i % 97) - 40.25);
      lines.push_back(row);
    }
  }
};

std::string text_of(const std::vector<std::string> &lines) {
  std::string t;
  for (const std::string &l : lines) t += l + "\n";
  return t;
}

ReachColumns read(const std::string &text, const Network &net, int workers, bool &ok) {
  ReachColumns c;
  ok = read_reach_columns(text.data(), text.size(), net, false, c, workers);
  return c;
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(ReachColumns, PiecesOnTheThreadsReadAsOneReadingInOrder) {
  LongTable clean;
  // Blank lines, a missing field and ids the network lacks, the first of
  // them far down the table.
  clean.lines[5] = "5,,3";
  clean.lines.insert(clean.lines.begin() + 40000, "");
  clean.lines.insert(clean.lines.begin() + 70000, std::to_string(kReaches + 7) + ",1,2");
  clean.lines.insert(clean.lines.begin() + 90000, std::to_string(kReaches + 9) + ",1,2");
  const std::string text = text_of(clean.lines);
  ASSERT_GT(text.size(), size_t{3} << 20);  // four pieces at least
  bool ok1 = false;
  const ReachColumns one = read(text, clean.net, 1, ok1);
  ASSERT_TRUE(ok1) << one.error;
  EXPECT_EQ(one.unknown_ids, 2);
  EXPECT_EQ(one.first_unknown_id, kReaches + 7);
  EXPECT_EQ(one.first_unknown_line, 70001);
  EXPECT_TRUE(std::isnan(one.number[0][find_reach(clean.net, 5)]));
  for (int workers : {2, 3, 8, 15}) {
    bool ok = false;
    const ReachColumns many = read(text, clean.net, workers, ok);
    ASSERT_TRUE(ok) << many.error;
    EXPECT_EQ(many.names, one.names);
    ASSERT_EQ(many.number.size(), 2u);
    for (size_t c = 0; c < 2; ++c) EXPECT_TRUE(same_bits(many.number[c], one.number[c])) << workers;
    EXPECT_EQ(many.unknown_ids, one.unknown_ids) << workers;
    EXPECT_EQ(many.first_unknown_id, one.first_unknown_id) << workers;
    EXPECT_EQ(many.first_unknown_line, one.first_unknown_line) << workers;
  }
}

// Lines replaced (by number) and the error that reading in order meets
// first: a line replaced loses its own reach, which is allowed.
struct Fault {
  const char *name;
  std::vector<std::pair<size_t, std::string>> rows;
  const char *error;
};

TEST(ReachColumns, TheFirstErrorInOrderWhereverThePiecesAreCut) {
  const Fault faults[] = {
      {"twice far apart", {{110002, "7,2,2"}}, "lines 8 and 110002: reach 7 stands twice"},
      {"three times", {{100002, "9,1,1"}, {60002, "9,1,1"}}, "lines 10 and 60002: reach 9 stands twice"},
      // The second row is read no further than its id: the reach standing
      // twice is the error, not its field.
      {"twice, the second no number", {{80002, "11,x,1"}}, "lines 12 and 80002: reach 11 stands twice"},
      {"no number before a reach twice", {{60002, "60001,x,1"}, {100002, "5,1,1"}},
       "line 60002: reach 60001 has a rain that is not a number, \"x\""},
      {"a reach twice before no number", {{50002, "20,1,1"}, {90002, "90001,1,x"}},
       "lines 21 and 50002: reach 20 stands twice"},
      {"fields in the last piece", {{119992, "119991,1"}}, "line 119992: 2 fields where the header has 3"},
  };
  const LongTable base;
  for (const Fault &f : faults) {
    std::vector<std::string> lines = base.lines;
    for (const auto &[line, row] : f.rows) lines[line - 1] = row;
    const std::string text = text_of(lines);
    for (int workers : {1, 2, 8, 15}) {
      bool ok = true;
      const ReachColumns c = read(text, base.net, workers, ok);
      EXPECT_FALSE(ok) << f.name << " on " << workers;
      EXPECT_EQ(c.error, f.error) << f.name << " on " << workers;
    }
  }
}

}  // namespace
