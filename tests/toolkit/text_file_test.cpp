// A command's tables read whole: the same text as reading them line by
// line gives, whatever their line ends, 0x1A bytes and sizes.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"
#include "toolkit.h"

namespace {

// The text of the line reader: each line and a line feed.
std::string by_lines(const std::string &path) {
  std::string text;
  TextReader *r = open_reader(path);
  if (r == nullptr) return "(not opened)";
  LineView line;
  while (read_line(*r, line)) text.append(line.text, line.size) += '\n';
  close_reader(r);
  return text;
}

TEST(TextFile, ReadWholeAsTheLinesRead) {
  ScratchDir scratch;
  const std::string path = scratch.path + "table.csv";
  // Past the line reader's chunk of 1 MiB: a CR LF split across it.
  const std::string long_line(size_t{1} << 20, 'x');
  const struct {
    std::string bytes, text;
  } cases[] = {
      {"", ""},
      {"a,1\nb,2\n", "a,1\nb,2\n"},
      {"a,1\r\nb,2\r\n", "a,1\nb,2\n"},
      {"a,1\nb,2", "a,1\nb,2\n"},                        // the last line given its line feed
      {"a,1\r\nb,2\r", "a,1\nb,2\r\n"},                  // a CR with no line feed after it stays
      {"a\r\r\nb\rc\n", "a\r\nb\rc\n"},                  // one CR dropped before a line feed, others kept
      {"\r\n\r\n", "\n\n"},
      {"a,1\n\x1A" "b,2\n", "a,1\n"},                    // 0x1A ends the file
      {"a,1\r\nb,\x1A" "2\n", "a,1\nb,\n"},
      {"\x1A", ""},
      {long_line.substr(1) + "\r\nb\r\n", long_line.substr(1) + "\nb\n"},
      {long_line + long_line + "\x1A" + "tail\n", long_line + long_line + "\n"},
  };
  for (const auto &c : cases) {
    write_file(path, c.bytes);
    std::string text;
    int error = -1;
    ASSERT_EQ(read_text_file(path, text, error), LoadStatus::kLoaded);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(text, c.text) << c.bytes.substr(0, 40);
    EXPECT_EQ(text, by_lines(path)) << c.bytes.substr(0, 40);
  }
}

TEST(TextFile, AFolderOrNoFileIsNotOpened) {
  ScratchDir scratch;
  std::string text = "old";
  int error = 0;
  EXPECT_EQ(read_text_file(scratch.path + "none.csv", text, error), LoadStatus::kNotOpened);
  EXPECT_NE(error, 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(read_text_file(scratch.path, text, error), LoadStatus::kNotOpened);
  EXPECT_NE(error, 0);
}

}  // namespace
