// A command's tables read whole: the same text as reading them line by
// line gives, whatever their line ends, 0x1A bytes and sizes.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"
#include "text_file.h"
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

// Files large enough to be read in pieces on the threads: the same text
// from one thread and from several, whichever piece holds the CR LF that
// a piece's end cuts, the 0x1A or the last line without its line feed.
TEST(TextFile, PiecesReadAsOne) {
  ScratchDir scratch;
  const std::string path = scratch.path + "big.csv";
  constexpr size_t kPiece = size_t{16} << 20;
  auto rows = [](size_t bytes) {
    std::string t;
    for (int64_t id = 1; t.size() < bytes; ++id) t += std::to_string(id) + "," + std::to_string(id % 97) + ".25\n";
    t.resize(bytes);
    return t;
  };
  std::string lf = rows(2 * kPiece + 12345);
  std::string crlf = lf;
  crlf[kPiece - 1] = '\r';  // a CR LF cut by the first piece's end
  crlf[kPiece] = '\n';
  std::string stop = lf;
  stop[2 * kPiece + 7] = '\x1A';  // in the last piece
  std::string early = crlf;
  early[100] = '\x1A';  // before every CR
  const std::string cases[] = {lf, crlf, stop, early, lf + "77,1", crlf + "\r"};
  for (const std::string &bytes : cases) {
    write_file(path, bytes);
    const std::string want = by_lines(path);
    for (int workers : {1, 4}) {
      TextBytes text;
      int error = -1;
      ASSERT_EQ(read_text_bytes(path, text, error, workers), LoadStatus::kLoaded);
      EXPECT_EQ(error, 0);
      EXPECT_TRUE(text.view() == want) << workers << " threads, " << text.size << " bytes against " << want.size();
    }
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
