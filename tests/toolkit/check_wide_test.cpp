// marvot-navigate check --ids 64: a table of 14-digit ids checks as the
// same network numbered small, and the default width still tells of ids
// that do not fit in 32 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "test_support.h"
#include "toolkit.h"

namespace {

// A network with a fault of every kind and a summary with something in each
// line: two basins, a divergence, reach 0 at both ends, negative ids.
const char kSmallTable[] =
    "from_id,to_id,branch_level,flow_code\n"
    "1,2,0,709\n"
    "2,3,0,709\n"
    "3,4,0,709\n"
    "2,5,1,709\n"
    "5,4,0,709\n"
    "7,7,0,709\n"    // self-loop
    "1,2,1,710\n"    // duplicated, and a code the walks pass over
    "8,9,0,709\n"    // cycle 8, 9
    "9,8,0,714\n"
    "4,0,0,709\n"    // a terminal
    "0,-6,0,709\n"   // a network start
    "-6,-3,0,709\n"
    "-3,4,0,709\n"
    "12,-3,0,709\n"
    "10,11,0,709\n"  // a second basin
    "3\n";           // skipped

// The small ids in the order of the large ones, 2^32 apart: read modulo
// 2^32, every positive one would be the same reach.
int64_t wide_id(int64_t small) {
  if (small == 0) return 0;
  return small > 0 ? 55000100000000 + small * (int64_t{1} << 32) : -55000100000000 + small * 7;
}

// The text with every whole number that `names` holds replaced.
std::string renamed(const std::string &text, const std::map<std::string, std::string> &names) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const bool starts = (text[i] == '-' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) != 0) ||
                        std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (!starts || (i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1])) != 0)) {
      out += text[i++];
      continue;
    }
    size_t j = i + 1;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])) != 0) ++j;
    const std::string number = text.substr(i, j - i);
    const auto name = names.find(number);
    out += name == names.end() ? number : name->second;
    i = j;
  }
  return out;
}

// kSmallTable with each id of its four-field lines made wide.
std::string wide_table(std::map<std::string, std::string> &back) {
  std::string table;
  size_t line_start = 0;
  const std::string small = kSmallTable;
  bool header = true;
  while (line_start < small.size()) {
    const size_t lf = small.find('\n', line_start);
    const std::string line = small.substr(line_start, lf - line_start);
    line_start = lf + 1;
    if (header || std::count(line.begin(), line.end(), ',') < 3) {
      table += line + "\n";
      header = false;
      continue;
    }
    const size_t c1 = line.find(',');
    const size_t c2 = line.find(',', c1 + 1);
    const int64_t from = std::stoll(line.substr(0, c1));
    const int64_t to = std::stoll(line.substr(c1 + 1, c2 - c1 - 1));
    for (int64_t id : {from, to}) back[std::to_string(wide_id(id))] = std::to_string(id);
    table += std::to_string(wide_id(from)) + "," + std::to_string(wide_id(to)) + line.substr(c2) + "\n";
  }
  return table;
}

TEST(CheckWide, FourteenDigitIdsGiveTheReportOfTheSmallNumbering) {
  ScratchDir dir;
  std::map<std::string, std::string> back;
  write_file(dir.path + "small.txt", crlf(kSmallTable));
  write_file(dir.path + "wide.txt", crlf(wide_table(back)));
  const CliRun small = run_cli(dir, {"check", "--table", dir.path + "small.txt", "--basins"});
  const CliRun wide =
      run_cli(dir, {"check", "--ids", "64", "--table", dir.path + "wide.txt", "--basins"});
  EXPECT_EQ(small.status, 1);
  EXPECT_EQ(wide.status, 1);
  EXPECT_EQ(wide.err, "");
  EXPECT_EQ(small.out,
            "self-loop on line 7: 7 to 7 (flow code 709)\n"
            "duplicated link 1 to 2 on lines 2, 8\n"
            "cycle of 2 reaches: 8, 9 (links on lines 9, 10)\n"
            "skipped line 17: fewer than four fields\n"
            "warning: line 8: 1 to 2 has flow code 710, which N02, N03 and N04 never follow\n"
            "information: line 11: 4 to 0, a to of 0 marks a terminal\n"
            "information: line 12: 0 to -6, a from of 0 marks a network start\n"
            "links: 15\n"
            "reaches: 13\n"
            "divergences: 1\n"
            "basins: 2\n"
            "basin: outlet 4, 8 reaches, 1 divergence\n"
            "basin: outlet 11, 2 reaches, 0 divergences\n"
            "longest main stem (the longest N01 walk from any headwater): from headwater 1, 4 "
            "reaches\n"
            "faults: 4 (1 self-loop, 1 duplicated link, 1 cycle, 1 skipped line)\n"
            "warnings: 1\n"
            "information: 2 links naming reach 0\n");
  EXPECT_EQ(renamed(wide.out, back), small.out);
  // The ids stand whole in the report, not only in the right places.
  EXPECT_NE(wide.out.find("cycle of 2 reaches: 55034459738368, 55038754705664 "), std::string::npos);
}

// The wide table read as a call reads it: every id is out of range, listed
// with what it loads as, and the network is the wrapped one.
TEST(CheckWide, TheDefaultWidthStillWarnsOfWideIds) {
  ScratchDir dir;
  write_file(dir.path + "dflow.txt", crlf("from,to,level,code\n"
                                          "55000100000001,55000100000002,0,709\n"
                                          "55000100000002,-55000100000003,0,709\n"));
  const char kReport[] =
      "warning: line 2: field 1, 55000100000001, is outside the 32-bit signed range and loads "
      "as -1251192575\n"
      "warning: line 2: field 2, 55000100000002, is outside the 32-bit signed range and loads "
      "as -1251192574\n"
      "warning: line 3: field 1, 55000100000002, is outside the 32-bit signed range and loads "
      "as -1251192574\n"
      "warning: line 3: field 2, -55000100000003, is outside the 32-bit signed range and loads "
      "as 1251192573\n"
      "links: 2\n"
      "reaches: 3\n"
      "divergences: 0\n"
      "basins: 1\n"
      "basin: outlet 1251192573, 3 reaches, 0 divergences\n"
      "longest main stem (the longest N01 walk from any headwater): from headwater -1251192575, "
      "3 reaches\n"
      "faults: 0\n"
      "warnings: 4\n";
  for (const std::vector<std::string> &width : {std::vector<std::string>{}, {"--ids", "32"}}) {
    std::vector<std::string> args = {"check", "--table", dir.path + "dflow.txt"};
    args.insert(args.end(), width.begin(), width.end());
    const CliRun run = run_cli(dir, args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kReport);
  }
  const CliRun wide = run_cli(dir, {"check", "--ids", "64", "--table", dir.path + "dflow.txt"});
  EXPECT_EQ(wide.out,
            "links: 2\n"
            "reaches: 3\n"
            "divergences: 0\n"
            "basins: 1\n"
            "basin: outlet -55000100000003, 3 reaches, 0 divergences\n"
            "longest main stem (the longest N01 walk from any headwater): from headwater "
            "55000100000001, 3 reaches\n"
            "faults: 0\n"
            "warnings: 0\n");
}

// With 64-bit ids, an id beyond 64 bits still wraps, and the level and the
// code are 32-bit all the same; the ids at the limits load as written.
TEST(CheckWide, NumbersBeyondTheirFieldAreWarnedOfAtWidth64) {
  ScratchDir dir;
  write_file(dir.path + "dflow.txt", crlf("from,to,level,code\n"
                                          "99999999999999999999,2147483648,4294967296,709\n"
                                          "-9223372036854775808,9223372036854775807,0,709\n"
                                          "9223372036854775808,5,0,709\n"));
  const CliRun run = run_cli(dir, {"check", "--ids", "64", "--table", dir.path + "dflow.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "warning: line 2: field 1, 99999999999999999999, is outside the 64-bit signed range "
            "and loads as 7766279631452241919\n"
            "warning: line 2: field 3, 4294967296, is outside the 32-bit signed range and loads "
            "as 0\n"
            "warning: line 4: field 1, 9223372036854775808, is outside the 64-bit signed range "
            "and loads as -9223372036854775808\n"
            "links: 3\n"
            "reaches: 5\n"
            "divergences: 1\n"
            "basins: 3\n"
            "basin: outlet 5, 2 reaches, 1 divergence\n"
            "basin: outlet 2147483648, 2 reaches, 0 divergences\n"
            "basin: outlet 9223372036854775807, 2 reaches, 1 divergence\n"
            "longest main stem (the longest N01 walk from any headwater): from headwater "
            "-9223372036854775808, 2 reaches\n"
            "faults: 0\n"
            "warnings: 3\n");
}

TEST(CheckWide, BadWidthsAreUsageErrors) {
  ScratchDir dir;
  const struct {
    std::vector<std::string> args;
    std::string message;
  } rows[] = {
      {{"check", "--table", "a", "--ids"}, "--ids needs a value"},
      {{"check", "--table", "a", "--ids", "48"}, "--ids is 32 or 64, found \"48\""},
      {{"check", "--table", "a", "--ids=", "--ids", "64"}, "--ids is 32 or 64, found \"\""},
      {{"check", "--table", "a", "--ids", "64", "--ids=32"}, "--ids given twice"},
  };
  for (const auto &row : rows) {
    const CliRun run = run_cli(dir, row.args);
    EXPECT_EQ(run.status, kUsageError) << row.message;
    EXPECT_EQ(run.err, "marvot-navigate check: " + row.message +
                           "\nTry 'marvot-navigate check --help'.\n");
  }
}

}  // namespace
