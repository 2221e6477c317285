// What check reads: its flow table once, so that a pipe and a FIFO give the
// report of a file; the lengths table against that one load, at its id
// width; a lengths table it cannot open is trouble, with the reason.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "test_support.h"
#include "toolkit.h"

namespace {

// Runs `script` with bash in `dir`, the program as $cli, at most 20 s: a
// check that hangs on a FIFO fails here instead of blocking the suite.
CliRun run_script(const ScratchDir &dir, const std::string &script) {
  const std::string out = dir.path + "script.stdout", err = dir.path + "script.stderr";
  const std::string command = "cd '" + dir.path + "' && cli='" + MARVOT_CLI + "' timeout -k 5 20 bash -c '" +
                              script + "' >'" + out + "' 2>'" + err + "' </dev/null";
  const int raw = std::system(command.c_str());
  CliRun run;
  run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = read_file(out);
  run.err = read_file(err);
  return run;
}

// A table with a cycle (a fault) and a lengths table that misses reach 3.
struct PipedTable {
  ScratchDir dir;
  PipedTable() {
    write_file(dir.path + "dflow.txt",
               flow_file({{1, 2, 0, 709}, {2, 3, 0, 709}, {3, 4, 0, 709}, {4, 2, 0, 709}}));
    write_file(dir.path + "lengths.csv", "reach_id,length\n1,1\n2,1\n4,1\n");
  }
};

// The file's report is the reference; a pipe (with --lengths, which read
// the table a second time) and a FIFO whose writer has finished give it.
TEST(CheckInput, APipeAndAFifoGiveTheReportOfTheFile) {
  PipedTable t;
  const CliRun file = run_script(t.dir, "\"$cli\" check --table dflow.txt --lengths lengths.csv");
  ASSERT_EQ(file.status, 1) << file.err;
  ASSERT_NE(file.out.find("cycle of 3 reaches: 2, 3, 4"), std::string::npos) << file.out;
  ASSERT_NE(file.out.find("lengths: lengths.csv: reach 3 has no length\n"), std::string::npos) << file.out;
  struct Row {
    const char *name;
    std::string script;
  };
  const Row rows[] = {
      {"pipe", "cat dflow.txt | \"$cli\" check --table /dev/stdin --lengths lengths.csv"},
      {"pipe, lengths first", "cat dflow.txt | \"$cli\" check --lengths lengths.csv --table /dev/stdin"},
      {"fifo", "mkfifo fifo && { cat dflow.txt > fifo & } && \"$cli\" check --table fifo --lengths lengths.csv;"
               " s=$?; wait; rm -f fifo; exit $s"},
  };
  for (const Row &row : rows) {
    const CliRun run = run_script(t.dir, row.script);
    EXPECT_EQ(run.status, file.status) << row.name << ": " << run.err;
    EXPECT_EQ(run.out, file.out) << row.name;
    EXPECT_EQ(run.err, "") << row.name;
  }
  // The lengths table through a pipe too.
  const CliRun lengths = run_script(
      t.dir, "cat lengths.csv | \"$cli\" check --table dflow.txt --lengths /dev/stdin");
  EXPECT_EQ(lengths.status, 1);
  EXPECT_NE(lengths.out.find("lengths: /dev/stdin: reach 3 has no length\n"), std::string::npos)
      << lengths.out;
}

// With --ids 64 the lengths are read at 64 bits: an id that a 32-bit read
// would wrap onto a reach is no reach, and the reach is missed under its id.
TEST(CheckInput, LengthsAreReadAtTheWidthOfTheLoad) {
  ScratchDir dir;
  const int64_t wide = (int64_t{1} << 32) + 1;  // 1 at 32 bits
  write_file(dir.path + "dflow.txt", "from_id,to_id,branch_level,flow_code\r\n" + std::to_string(wide) +
                                         ",5,0,709\r\n");
  write_file(dir.path + "lengths.csv", "reach_id,length\n1,1\n5,2\n");
  const CliRun wide_run = run_cli(dir, {"check", "--ids", "64", "--table", dir.path + "dflow.txt",
                                        "--lengths", dir.path + "lengths.csv"});
  EXPECT_EQ(wide_run.status, 1) << wide_run.err;
  EXPECT_TRUE(ends_with(wide_run.out, "lengths: " + dir.path + "lengths.csv: reach " + std::to_string(wide) +
                                          " has no length\n"))
      << wide_run.out;
  // At 32 bits the same rows fit: reach 1 is the wrapped id.
  const CliRun narrow = run_cli(dir, {"check", "--table", dir.path + "dflow.txt", "--lengths",
                                      dir.path + "lengths.csv"});
  EXPECT_EQ(narrow.status, 0) << narrow.out;
  EXPECT_TRUE(ends_with(narrow.out, "lengths: " + dir.path + "lengths.csv: every reach has a length\n"))
      << narrow.out;
}

// A lengths table that cannot be opened or is a folder is trouble (2), as
// in distance, said once with its path and the reason, before any report.
TEST(CheckInput, ALengthsTableThatCannotBeOpenedIsTrouble) {
  PipedTable t;
  for (const std::string &path : {std::string("/nonexistent"), t.dir.path}) {
    const CliRun run = run_cli(t.dir, {"check", "--table", t.dir.path + "dflow.txt", "--lengths", path});
    EXPECT_EQ(run.status, 2) << path;
    EXPECT_EQ(run.out, "") << path;
    EXPECT_EQ(run.err, "marvot-navigate check: cannot open the lengths table " + path + ": " +
                           (path == "/nonexistent" ? "No such file or directory" : "Is a directory") + "\n");
  }
}

// The text scan reads the same bytes as the load: line 1, numbers out of
// range, CR LF and a 0x1A byte that ends the table as the load ends it.
TEST(CheckInput, TheTextScanSeesTheBytesTheLoadSees) {
  ScratchDir dir;
  const std::string text = std::string("1,2,0,709\r\n2,3,0,99999999999\r\n3,4,0,709\r\n\x1A") +
                           "4,5,0,88888888888\r\n";
  write_file(dir.path + "dflow.txt", text);
  CheckReport report;
  std::string error;
  ASSERT_EQ(check_flow_table(dir.path + "dflow.txt", report, error), kCheckClean) << error;
  EXPECT_TRUE(report.header_reads_as_link);
  ASSERT_EQ(report.out_of_range.size(), 1u);
  EXPECT_EQ(report.out_of_range[0].line, 2);
  EXPECT_EQ(report.out_of_range[0].text, "99999999999");
  EXPECT_EQ(report.summary.links, 2);
}

}  // namespace
