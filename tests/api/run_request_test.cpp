// marvot_run_request against drainnavigation: the same request writes the
// same files, byte for byte, and returns the same status; where the call
// ends its process (it runs in a child here), the host's call returns 1
// and the host goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "api_support.h"
#include "marvot_navigate.h"

namespace {

const std::string kHeader = "from_id,to_id,branch_level,flow_code\r\n";

// What one request left in its folder.
struct Written {
  int status;
  bool has_messages, has_results;
  std::string messages, results;
};

Written written(const ScratchDir &dir, int status) {
  Written w{status, file_exists(dir.path + "t.out"), file_exists(dir.path + "net/results.txt"),
            read_file(dir.path + "t.out"), read_file(dir.path + "net/results.txt")};
  std::filesystem::remove(dir.path + "t.out");
  std::filesystem::remove(dir.path + "net/results.txt");
  return w;
}

// How the table of a case is laid: its bytes, or none, or a folder.
enum class Table { kFile, kNone, kFolder };

struct Case {
  const char *what;
  Table table;
  std::string bytes;
  std::string request_checks;  // "" for a request of too few fields
  int call_status;             // what drainnavigation's process gives
  int host_status;             // what marvot_run_request returns
};

TEST(RunRequest, WritesWhatTheCallWritesAndReturnsWhereItEndsTheProcess) {
  const Case cases[] = {
      {"missing table", Table::kNone, "", "N03", 1, 1},
      {"table is a folder", Table::kFolder, "", "N01N03", 1, 1},
      {"empty table", Table::kFile, "", "N03", 1, 1},
      {"header alone", Table::kFile, kHeader, "N02", 1, 1},
      {"only short lines", Table::kFile, kHeader + "1,2\r\n3\r\n", "N04", 1, 1},
      {"a table that navigates", Table::kFile, kHeader + "11,12,0,709\r\n12,13,0,709\r\n", "N01N02",
       0, 0},
      {"too few fields", Table::kFile, kHeader + "11,12,0,709\r\n", "", 2, 2},
  };
  for (const Case &c : cases) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.path + "net");
    if (c.table == Table::kFile) {
      ASSERT_TRUE(write_file(dir.path + "net/dflow.txt", c.bytes));
    }
    if (c.table == Table::kFolder) std::filesystem::create_directories(dir.path + "net/dflow.txt");
    const std::string request = c.request_checks.empty()
                                    ? std::string("N01`12`t")
                                    : request_for(dir, c.request_checks, "12");
    const Written call = written(dir, in_child([&] { return drainnavigation(request.c_str()); }));
    const Written host = written(dir, marvot_run_request(request.c_str()));
    EXPECT_EQ(call.status, c.call_status) << c.what;
    EXPECT_EQ(host.status, c.host_status) << c.what;
    EXPECT_EQ(host.has_messages, call.has_messages) << c.what;
    EXPECT_EQ(host.has_results, call.has_results) << c.what;
    EXPECT_EQ(host.messages, call.messages) << c.what;
    EXPECT_EQ(host.results, call.results) << c.what;
    if (c.call_status == 1) {
      // The files of a call that ends the process: the message file's last
      // line tells why, and results.txt holds its header.
      EXPECT_EQ(host.results, "\"com_id\"\r\n") << c.what;
      const std::string end = c.table == Table::kFile
                                  ? std::string(kNoRecordsLine)
                                  : table_not_opened(dir.path + "net/dflow.txt");
      EXPECT_TRUE(ends_with(host.messages, end)) << c.what << ":\n" << host.messages;
    }
  }
  EXPECT_EQ(marvot_run_request(nullptr), 2);
}

// The host goes on after calls that would have ended it, and its next
// call runs as usual.
TEST(RunRequest, TheHostGoesOnAfterABadTable) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.path + "net");
  const std::string request = request_for(dir, "N01", "11");
  for (int k = 0; k < 3; ++k) EXPECT_EQ(marvot_run_request(request.c_str()), 1);
  ASSERT_TRUE(write_file(dir.path + "net/dflow.txt", kHeader + "11,12,0,709\r\n"));
  EXPECT_EQ(marvot_run_request(request.c_str()), 0);
  EXPECT_EQ(read_file(dir.path + "net/results.txt"), "\"com_id\"\r\n11\r\n12\r\n");
}

}  // namespace
