// What the commands say when a file or an option is wrong: each failed open
// with the file's role and the system's reason, options given twice, help
// that cannot be written, and starts files marked as UTF-8.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "test_support.h"
#include "toolkit.h"

namespace {

// A chain 1 -> 2 -> 3 whose reaches have lengths 1, 2 and 4, with a start at its head and a target
// at its end. `dir` has to be declared before the paths: members are initialised in declaration
// order, and each path is built from dir.path.
struct SmallNetwork {
  ScratchDir dir;
  std::string table = dir.path + "dflow.txt", lengths = dir.path + "lengths.csv",
              starts = dir.path + "starts.txt", targets = dir.path + "targets.txt";
  SmallNetwork() {
    write_file(table, flow_file({{1, 2, 0, 709}, {2, 3, 0, 709}}));
    write_file(lengths, "reach_id,length\n1,1\n2,2\n3,4\n");
    write_file(starts, "1\n");
    write_file(targets, "3\n");
  }
};

// Every failed open names the file's role, its path and the reason.
TEST(CommandMessages, AFileThatCannotBeOpenedIsToldWithItsRoleAndReason) {
  SmallNetwork n;
  // `none` is a name nothing was written under and `folder` is the scratch directory itself, so
  // one option can be given both a missing path and one that exists but is no regular file.
  const std::string none = n.dir.path + "none", folder = n.dir.path;
  const std::string missing = ": No such file or directory", is_folder = ": Is a directory";
  struct Row {
    std::vector<std::string> args;
    std::string said;
  };
  // Each row spoils one path and leaves its others good, so the message can only be about that
  // file. The --out row fails because its parent directory does not exist.
  const Row rows[] = {
      {{"nearest", "--table", n.table, "--reach", "1", "--targets", none, "--direction", "down"},
       "nearest: cannot open the targets file " + none + missing},
      {{"nearest", "--table", n.table, "--reach", "1", "--targets", folder, "--direction", "down"},
       "nearest: cannot open the targets file " + folder + is_folder},
      {{"nearest", "--table", n.table, "--starts", none, "--targets", n.targets, "--direction", "down"},
       "nearest: cannot open the starts file " + none + missing},
      {{"distance", "--table", n.table, "--starts", folder, "--direction", "down"},
       "distance: cannot open the starts file " + folder + is_folder},
      {{"distance", "--table", none, "--reach", "1", "--direction", "down"},
       "distance: cannot open the flow table " + none + missing},
      {{"distance", "--table", folder, "--reach", "1", "--direction", "down"},
       "distance: cannot open the flow table " + folder + is_folder},
      {{"distance", "--table", n.table, "--lengths", none, "--reach", "1", "--direction", "down"},
       "distance: cannot open the lengths table " + none + missing},
      {{"nearest", "--table", n.table, "--lengths", folder, "--reach", "1", "--targets", n.targets,
        "--direction", "down"},
       "nearest: cannot open the lengths table " + folder + is_folder},
      {{"distance", "--table", n.table, "--reach", "1", "--direction", "down", "--out",
        n.dir.path + "no/such/folder.csv"},
       "distance: cannot create the output file " + n.dir.path + "no/such/folder.csv" + missing},
      {{"check", "--table", none}, "check: cannot open the flow table " + none + missing},
  };
  for (const Row &row : rows) {
    const CliRun run = run_cli(n.dir, row.args);
    EXPECT_EQ(run.status, 2) << row.said;
    EXPECT_EQ(run.out, "") << row.said;
    // The whole of standard error is compared, so an extra line fails the row. Unlike the usage
    // errors below, these messages carry no pointer to --help.
    EXPECT_EQ(run.err, "marvot-navigate " + row.said + "\n");
  }
}

// --max, --direction and --missing-length are refused when given twice,
// as every other option that takes one value is; --k too, in nearest.
TEST(CommandMessages, MaxAndDirectionGivenTwiceAreUsageErrors) {
  SmallNetwork n;
  for (const char *command : {"distance", "nearest"}) {
    // The places matter: 0 is the command, 1 and 2 the table, 3 and 4 the reach, 5 and 6 the
    // targets. The erase below counts on them.
    const std::vector<std::string> base = {command, "--table", n.table, "--reach", "1", "--targets",
                                           n.targets};
    struct Row {
      std::vector<std::string> more;
      const char *said;
    };
    // The pairs mix `--name value` with `--name=value`, and some repeat the same value: both
    // spellings have to count as one option, and equal values are refused like differing ones.
    const Row rows[] = {
        {{"--direction", "down", "--max", "1", "--max", "5"}, "--max given twice"},
        {{"--direction", "down", "--max=1", "--max=1"}, "--max given twice"},
        {{"--direction", "down", "--direction", "up"}, "--direction given twice"},
        {{"--direction=up", "--direction", "up"}, "--direction given twice"},
        {{"--direction", "up", "--missing-length", "zero", "--missing-length=zero"},
         "--missing-length given twice"},
    };
    for (const Row &row : rows) {
      std::vector<std::string> args = base;
      // The range leaves out its end, so 5 to 7 drops just --targets and its value for distance.
      // An argument added earlier in `base` would make it cut the wrong pair.
      if (std::string(command) == "distance") args.erase(args.begin() + 5, args.begin() + 7);
      args.insert(args.end(), row.more.begin(), row.more.end());
      const CliRun run = run_cli(n.dir, args);
      EXPECT_EQ(run.status, kUsageError) << command << " " << row.said;
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "marvot-navigate " + std::string(command) + ": " + row.said +
                             "\nTry 'marvot-navigate " + command + " --help'.\n");
    }
  }
  // Kept out of the rows above because those are run for distance as well.
  const CliRun k = run_cli(n.dir, {"nearest", "--table", n.table, "--reach", "1", "--targets", n.targets,
                                   "--direction", "down", "--k", "2", "--k", "3"});
  EXPECT_EQ(k.status, kUsageError);
  EXPECT_EQ(k.err, "marvot-navigate nearest: --k given twice\nTry 'marvot-navigate nearest --help'.\n");
}

// Help and the version to a standard output that cannot take them: status
// 2 and the reason on standard error, never 0.
TEST(CommandMessages, HelpToAFullDeviceIsTrouble) {
  ScratchDir dir;
  struct Row {
    const char *args;
    const char *said;
  };
  const Row rows[] = {
      {"--help", "marvot-navigate: cannot write standard output: No space left on device\n"},
      {"-h", "marvot-navigate: cannot write standard output: No space left on device\n"},
      {"--version", "marvot-navigate: cannot write standard output: No space left on device\n"},
      {"-V", "marvot-navigate: cannot write standard output: No space left on device\n"},
      {"batch --help", "marvot-navigate batch: cannot write standard output: No space left on device\n"},
      {"check --help", "marvot-navigate check: cannot write standard output: No space left on device\n"},
      {"distance --help",
       "marvot-navigate distance: cannot write standard output: No space left on device\n"},
      {"nearest -h", "marvot-navigate nearest: cannot write standard output: No space left on device\n"},
  };
  const std::string err = dir.path + "err";
  for (const Row &row : rows) {
    // run_cli sends standard output to an ordinary file, so the command line is built here
    // instead. On Linux a write to /dev/full fails with ENOSPC, the reason expected above.
    // row.args stays unquoted so that the shell splits `batch --help` into two arguments, and `2>`
    // truncates the error file, so one row's message cannot carry over into the next.
    const std::string command =
        std::string("'") + MARVOT_CLI + "' " + row.args + " > /dev/full 2> '" + err + "'";
    const int raw = std::system(command.c_str());
    // system() gives a wait status, not an exit code, so it is decoded before the comparison with
    // 2.
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << row.args << ": " << raw;
    EXPECT_EQ(read_file(err), row.said) << row.args;
  }
}

// A starts or targets file that an editor saved with the UTF-8 mark reads
// as without it, as a lengths table does.
TEST(CommandMessages, StartsAndTargetsMarkedAsUtf8AreRead) {
  SmallNetwork n;
  // The mark is joined to the digits at run time: in a single literal, `\xBF1` would be read as
  // one longer hex escape.
  const char kMark[] = "\xEF\xBB\xBF";
  write_file(n.starts, std::string(kMark) + "1\n2\n");
  write_file(n.targets, std::string(kMark) + "3\r\n");
  struct Row {
    std::vector<std::string> args;
    const char *rows;
  };
  // A distance adds the lengths of the reaches left behind, not that of the one arrived at: 1 to 3
  // is 1 + 2 = 3 and 2 to 3 is 2, so the length 4 of reach 3 never shows.
  const Row rows[] = {
      {{"batch", "--table", n.table, "--checks", "N01", "--starts", n.starts},
       "start_id,com_id\n1,1\n1,2\n1,3\n2,2\n2,3\n"},
      {{"distance", "--table", n.table, "--lengths", n.lengths, "--starts", n.starts, "--direction", "down"},
       "start_id,com_id,distance\n1,1,0\n1,2,1\n1,3,3\n2,2,0\n2,3,2\n"},
      {{"nearest", "--table", n.table, "--lengths", n.lengths, "--starts", n.starts, "--targets", n.targets,
        "--direction", "down"},
       "start_id,target_id,distance\n1,3,3\n2,3,2\n"},
  };
  for (const Row &row : rows) {
    const CliRun run = run_cli(n.dir, row.args);
    EXPECT_EQ(run.status, 0) << row.args[0] << ": " << run.err;
    EXPECT_EQ(run.out, row.rows) << row.args[0];
  }
  // The mark is passed over on line 1 alone.
  write_file(n.starts, std::string("1\n") + kMark + "2\n");
  const CliRun later = run_cli(n.dir, {"batch", "--table", n.table, "--checks", "N01", "--starts", n.starts});
  EXPECT_EQ(later.status, kUsageError);
  EXPECT_EQ(later.err, "marvot-navigate batch: " + n.starts +
                           " line 2: expected a reach id, found \"\\xEF\\xBB\\xBF2\"\n"
                           "Try 'marvot-navigate batch --help'.\n");
}

}  // namespace
