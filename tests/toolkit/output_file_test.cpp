// The --out file of batch, distance and nearest: never one of the inputs,
// whatever path or link names it, and put in place only once whole, so that
// a command that fails, is refused or is interrupted leaves the old file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "test_support.h"
#include "toolkit.h"

namespace {

// A fork of a divergence: a table, its lengths, starts and targets, each
// file named for its role, in a folder of their own (run_cli lays its
// captures beside the folder, not in it).
struct Inputs {
  ScratchDir scratch;
  std::string dir = scratch.path + "w/";
  std::string table = dir + "dflow.txt", lengths = dir + "lengths.csv", starts = dir + "starts.txt",
              targets = dir + "targets.txt", out = dir + "rows.csv";
  Inputs() {
    write_file(table, flow_file({{1, 2, 0, 709}, {1, 3, 1, 709}, {2, 4, 0, 709}, {3, 4, 1, 709}}));
    write_file(lengths, "reach_id,length\n1,1\n2,2\n3,0.5\n4,1\n");
    write_file(starts, "1\n");
    write_file(targets, "4\n");
  }
  std::vector<std::string> args(const std::string &command, const std::string &out_path) const {
    std::vector<std::string> a = {command, "--table", table};
    if (command == "batch") a.insert(a.end(), {"--checks", "N01", "--starts", starts});
    if (command != "batch") a.insert(a.end(), {"--lengths", lengths, "--starts", starts, "--direction", "down"});
    if (command == "nearest") a.insert(a.end(), {"--targets", targets});
    a.insert(a.end(), {"--out", out_path});
    return a;
  }
};

const char *const kCommands[] = {"batch", "distance", "nearest"};

// A chain 1 -> 2 -> ... -> `reaches`.
std::string chain_of(int reaches) {
  std::vector<Link> links;
  for (int r = 1; r < reaches; ++r) links.push_back({r, r + 1, 0, 709});
  return flow_file(links);
}

// Every input a command reads, named by --out directly, through a symbolic
// link and through a hard link: refused with status 2 before anything is
// written, each file left byte for byte.
TEST(OutputFile, AnOutputThatNamesAnInputIsRefusedAndEveryFileStays) {
  Inputs in;
  struct Role {
    const char *command;
    std::string path;
    const char *role;
  };
  const Role roles[] = {
      {"batch", in.table, "the flow table"},       {"batch", in.starts, "the starts file"},
      {"distance", in.table, "the flow table"},    {"distance", in.lengths, "the lengths table"},
      {"distance", in.starts, "the starts file"},  {"nearest", in.table, "the flow table"},
      {"nearest", in.lengths, "the lengths table"}, {"nearest", in.starts, "the starts file"},
      {"nearest", in.targets, "the targets file"},
  };
  ASSERT_EQ(symlink("dflow.txt", (in.dir + "soft").c_str()), 0);
  const Tree before = tree_of(in.dir);
  for (const Role &r : roles) {
    for (const char *how : {"itself", "symbolic link", "hard link"}) {
      const std::string name = std::string(how) == "itself" ? r.path : in.dir + "alias";
      std::remove((in.dir + "alias").c_str());
      int made = 0;
      if (std::string(how) == "symbolic link") made = symlink(r.path.c_str(), name.c_str());
      if (std::string(how) == "hard link") made = link(r.path.c_str(), name.c_str());
      ASSERT_EQ(made, 0) << how;
      const Tree expected = tree_of(in.dir);
      const CliRun run = run_cli(in.scratch, in.args(r.command, name));
      const std::string row = std::string(r.command) + ", " + r.role + ", " + how;
      EXPECT_EQ(run.status, 2) << row;
      EXPECT_EQ(run.out, "") << row;
      EXPECT_EQ(run.err, "marvot-navigate " + std::string(r.command) + ": --out " + name + " names " +
                             r.role + " " + r.path + "\n")
          << row;
      EXPECT_EQ(tree_of(in.dir), expected) << row;
    }
  }
  std::remove((in.dir + "alias").c_str());
  EXPECT_EQ(tree_of(in.dir), before);
  // The symbolic link to the table as the table itself, the file as --out.
  const CliRun run = run_cli(in.scratch, {"batch", "--table", in.dir + "soft", "--checks", "N01",
                                          "--reach", "1", "--out", in.table});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "marvot-navigate batch: --out " + in.table + " names the flow table " + in.dir +
                         "soft\n");
  EXPECT_EQ(tree_of(in.dir), before);
}

// Success replaces the old file whole; a failure leaves it as it was, and
// no temporary file is left beside it either way.
TEST(OutputFile, TheOldFileStaysUntilTheNewOneIsWhole) {
  Inputs in;
  const std::string old_rows = "rows of an earlier run\n";
  const std::string wanted[] = {
      "start_id,com_id\n1,1\n1,2\n1,4\n",
      "start_id,com_id,distance\n1,1,0\n1,2,1\n1,3,1\n1,4,1.5\n",
      "start_id,target_id,distance\n1,4,1.5\n",
  };
  for (size_t c = 0; c < std::size(kCommands); ++c) {
    write_file(in.out, old_rows);
    Tree expected = tree_of(in.dir);
    // A start that is no number fails the command after its inputs open.
    write_file(in.starts, "1\nx\n");
    CliRun run = run_cli(in.scratch, in.args(kCommands[c], in.out));
    EXPECT_EQ(run.status, kUsageError) << kCommands[c] << run.err;
    write_file(in.starts, "1\n");
    EXPECT_EQ(tree_of(in.dir), expected) << kCommands[c] << ": the old file changed";
    // A lengths table with an error fails distance and nearest after the load.
    if (c > 0) {
      write_file(in.lengths, "reach_id,length\n1,1\n");
      run = run_cli(in.scratch, in.args(kCommands[c], in.out));
      EXPECT_EQ(run.status, 2) << kCommands[c];
      write_file(in.lengths, "reach_id,length\n1,1\n2,2\n3,0.5\n4,1\n");
      EXPECT_EQ(tree_of(in.dir), expected) << kCommands[c] << ": the old file changed";
    }
    run = run_cli(in.scratch, in.args(kCommands[c], in.out));
    EXPECT_EQ(run.status, 0) << kCommands[c] << run.err;
    expected[in.out.substr(in.dir.size())] = wanted[c];
    EXPECT_EQ(tree_of(in.dir), expected) << kCommands[c];
  }
}

// A link as --out keeps being a link: the file it leads to is replaced.
// A file kept private stays private. A device is written in place.
TEST(OutputFile, LinksPermissionsAndDevicesOfTheOutput) {
  Inputs in;
  write_file(in.dir + "real.csv", "old\n");
  ASSERT_EQ(chmod((in.dir + "real.csv").c_str(), 0600), 0);
  ASSERT_EQ(symlink("real.csv", in.out.c_str()), 0);
  const CliRun run = run_cli(in.scratch, in.args("batch", in.out));
  ASSERT_EQ(run.status, 0) << run.err;
  struct stat info;
  ASSERT_EQ(lstat(in.out.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(read_file(in.dir + "real.csv"), "start_id,com_id\n1,1\n1,2\n1,4\n");
  ASSERT_EQ(stat((in.dir + "real.csv").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const Tree before = tree_of(in.dir);
  const CliRun to_null = run_cli(in.scratch, in.args("distance", "/dev/null"));
  EXPECT_EQ(to_null.status, 0) << to_null.err;
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode)) << "/dev/null was replaced";
  EXPECT_EQ(tree_of(in.dir), before);
}

// SIGINT or SIGTERM while the rows are written: the command ends by the
// signal, the temporary file goes with it and the old file stays.
TEST(OutputFile, AnInterruptDuringTheWriteLeavesTheOldFileAlone) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    ScratchDir scratch;
    const std::string dir = scratch.path + "w/";
    write_file(dir + "dflow.txt", chain_of(4000));
    std::string starts;
    for (int i = 0; i < 3000; ++i) starts += "1\n";
    write_file(dir + "starts.txt", starts);
    write_file(dir + "rows.csv", "old\n");
    const Tree before = tree_of(dir);
    const pid_t pid = fork();
    if (pid == 0) {
      const int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 2);
      execl(MARVOT_CLI, MARVOT_CLI, "batch", "--table", (dir + "dflow.txt").c_str(), "--checks", "N01",
            "--starts", (dir + "starts.txt").c_str(), "--out", (dir + "rows.csv").c_str(),
            static_cast<char *>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Interrupted once the temporary file beside the output has rows in it.
    bool writing = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!writing && std::chrono::steady_clock::now() < deadline) {
      // Sizes only: reading the files themselves would slow the watch
      // behind the writer on a loaded machine.
      std::error_code error;
      for (const auto &entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        const auto size = entry.file_size(error);
        if (!error && name.starts_with("rows.csv.") && size > 100000) writing = true;
      }
      if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, writing ? signal_number : SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(writing) << "the rows never reached the temporary file";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_EQ(tree_of(dir), before) << "signal " << signal_number;
  }
}

}  // namespace
