// The faults of the system around the library, made real where the machine
// allows it: a full file system, /dev/full, a file size limit, an
// interrupted read of a pipe, links between the call's files, two free
// descriptors and an address space limit. What no machine gives at will,
// a damaged block, comes through the fault hook.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "entry/entry.h"
#include "fault_support.h"
#include "marvot_navigate.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

constexpr int32_t kLongChain = 200000;

// The message file's last line after the results file at `results` failed.
std::string results_failed_line(const std::string &results) {
  return "The output file " + results + " could not be written in full\r\n";
}

struct Files {
  ScratchDir dir;
  std::string flow = dir.path + "net/dflow.txt";
  std::string messages = dir.path + "t.out";
  std::string results = dir.path + "net/results.txt";
  std::string request(const std::string &checks, const std::string &start = "1") const {
    return request_for(dir, checks, start);
  }
};

TEST(WriteFaults, AResultsFileLinkedToDevFullReturns6AndNeverCompletes) {
  Files f;
  write_file(f.flow, chain_table(50));
  ASSERT_EQ(symlink("/dev/full", f.results.c_str()), 0);
  EXPECT_EQ(drainnavigation(f.request("N01").c_str()), kCallIncomplete);
  const std::string messages = read_file(f.messages);
  EXPECT_TRUE(ends_with(messages, "Output ROID: 50\r\n" + results_failed_line(f.results))) << messages;
}

TEST(WriteFaults, AMessageFileLinkedToDevFullReturns6AndTheResultsAreWhole) {
  Files f;
  write_file(f.flow, chain_table(50));
  ASSERT_EQ(symlink("/dev/full", f.messages.c_str()), 0);
  EXPECT_EQ(drainnavigation(f.request("N01").c_str()), kCallIncomplete);
  std::vector<ReachId> chain;
  for (ReachId r = 1; r <= 50; ++r) chain.push_back(r);
  EXPECT_EQ(result_reaches(read_file(f.results)), chain);
}

// A host that ignores SIGXFSZ, as Python does, sees writes past the limit
// fail with EFBIG: the walk stops at the first buffer that does not fit.
TEST(WriteFaults, AFileSizeLimitStopsTheWalkAndReturns6) {
  Files f;
  write_file(f.flow, chain_table(kLongChain));
  const std::string request = f.request("N03", std::to_string(kLongChain));
  const int status = in_child([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024000, 1024000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 90;
    return drainnavigation(request.c_str());
  });
  EXPECT_EQ(status, kCallIncomplete);
  const std::string messages = read_file(f.messages);
  EXPECT_TRUE(ends_with(messages, "Read_all completed\r\n" + results_failed_line(f.results))) << messages.substr(messages.size() - 200);
  // What did get out is whole buffers, below the limit.
  EXPECT_LE(read_file(f.results).size(), 1024000u);
}

// A damaged block makes a read fail part-way: the records before it are
// not walked as if they were the table.
TEST(ReadFaults, AReadErrorPartWayReturns6WithoutWalking) {
  Files f;
  write_file(f.flow, chain_table(kLongChain));  // several reads of 1 MB
  for (int64_t k : {1, 2}) {
    arm_fault(FaultOp::kRead, k, EIO);
    const int32_t status = drainnavigation(f.request("N01N03").c_str());
    ASSERT_TRUE(disarm_fault());
    EXPECT_EQ(status, kCallIncomplete) << "read " << k;
    const std::string messages = read_file(f.messages);
    EXPECT_TRUE(ends_with(messages, "Path: " + f.flow + "\r\nThe input file " + f.flow +
                                        " could not be read in full\r\n")) << "read " << k << "\n" << messages;
    EXPECT_EQ(read_file(f.results), "\"com_id\"\r\n") << "read " << k;
  }
}

// A host's handler installed without SA_RESTART interrupts a read of a
// pipe that waits for its writer: the read is taken up again, not taken
// for the end of the table.
TEST(ReadFaults, AReadOfAPipeInterruptedByASignalGoesOn) {
  Files f;
  std::filesystem::create_directories(f.dir.path + "net");
  ASSERT_EQ(mkfifo(f.flow.c_str(), 0600), 0);
  const std::string table = chain_table(60000);
  struct sigaction action = {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART
  struct sigaction before = {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &before), 0);
  const pthread_t caller = pthread_self();
  std::thread feeder([&] {
    const int fd = open(f.flow.c_str(), O_WRONLY);
    if (fd < 0) return;
    const size_t half = table.size() / 2;
    if (write(fd, table.data(), half) != static_cast<ssize_t>(half)) std::abort();
    // The reader has taken the first half and waits for more.
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      pthread_kill(caller, SIGALRM);
    }
    if (write(fd, table.data() + half, table.size() - half) != static_cast<ssize_t>(table.size() - half))
      std::abort();
    close(fd);
  });
  const int32_t status = drainnavigation(f.request("none").c_str());
  feeder.join();
  sigaction(SIGALRM, &before, nullptr);
  EXPECT_EQ(status, kCallDone);
  const std::string messages = read_file(f.messages);
  EXPECT_NE(messages.find("Successfully read 59999 records from the DFLOW file\r\n"), std::string::npos) << messages;
}

// Each way two of the three paths can name one file: the call writes
// nothing, and the table keeps its bytes.
TEST(SameFile, TwoRolesForOneFileReturn7AndWriteNothing) {
  struct Row {
    const char *name;
    void (*make)(const Files &);
  };
  const Row rows[] = {
      {"results hard link to the table", [](const Files &f) { link(f.flow.c_str(), f.results.c_str()); }},
      {"results symbolic link to the table", [](const Files &f) { symlink(f.flow.c_str(), f.results.c_str()); }},
      {"message file hard link to the table", [](const Files &f) { link(f.flow.c_str(), f.messages.c_str()); }},
      {"message file symbolic link to the table", [](const Files &f) { symlink(f.flow.c_str(), f.messages.c_str()); }},
      {"results hard link to the message file",
       [](const Files &f) { write_file(f.messages, "earlier log\r\n"); link(f.messages.c_str(), f.results.c_str()); }},
      {"results symbolic link to the message file",
       [](const Files &f) { write_file(f.messages, "earlier log\r\n"); symlink(f.messages.c_str(), f.results.c_str()); }},
  };
  for (const Row &row : rows) {
    Files f;
    const std::string table = chain_table(20);
    write_file(f.flow, table);
    row.make(f);
    const bool had_messages = file_exists(f.messages);
    EXPECT_EQ(drainnavigation(f.request("N01").c_str()), kCallSameFile) << row.name;
    EXPECT_EQ(read_file(f.flow), table) << row.name;
    if (had_messages && read_file(f.messages) != table) {
      EXPECT_EQ(read_file(f.messages), "earlier log\r\n") << row.name;
    }
  }
}

// Two links to one file that does not exist yet: the message file names it
// first, so the results file must not be opened on it too.
TEST(SameFile, TwoDanglingLinksToOneNewFileReturn7) {
  Files f;
  write_file(f.flow, chain_table(20));
  const std::string target = f.dir.path + "shared.txt";
  ASSERT_EQ(symlink(target.c_str(), f.messages.c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), f.results.c_str()), 0);
  EXPECT_EQ(drainnavigation(f.request("N01").c_str()), kCallSameFile);
  EXPECT_EQ(read_file(target), "");
}

// With two descriptors free, the message and results files take them and
// the table cannot be opened: a lack of the host's, returned as 5.
TEST(Resources, TwoFreeDescriptorsReturn5) {
  Files f;
  write_file(f.flow, chain_table(20));
  const std::string request = f.request("N01");
  const int status = in_child([&] {
    int highest = 2;
    for (int fd = 3; fd < 4096; ++fd)
      if (fcntl(fd, F_GETFD) != -1) highest = fd;
    // Fill every hole below the highest, so that exactly two stay free.
    for (int fd = 3; fd < highest; ++fd)
      if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDONLY) < 0) return 91;
    const rlimit limit{static_cast<rlim_t>(highest + 3), static_cast<rlim_t>(highest + 3)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 92;
    return drainnavigation(request.c_str());
  });
  EXPECT_EQ(status, kCallOutOfMemory);
  const std::string messages = read_file(f.messages);
  EXPECT_TRUE(ends_with(messages, "Path: " + f.flow + "\r\nNo file descriptor is free to open " + f.flow + "\r\n"))
      << messages;
}

// The system's own allocation while opening the table (ENOMEM): 5 and
// "Out of memory", never the end of the process.
TEST(Resources, NoMemoryToOpenTheTableReturns5) {
  Files f;
  write_file(f.flow, chain_table(20));
  arm_fault(FaultOp::kOpen, 3, ENOMEM);  // message file, results file, table
  const int32_t status = drainnavigation(f.request("N01").c_str());
  ASSERT_TRUE(disarm_fault());
  EXPECT_EQ(status, kCallOutOfMemory);
  EXPECT_TRUE(ends_with(read_file(f.messages), "Path: " + f.flow + "\r\nOut of memory\r\n"));
}

// A sparse 200 MB table that a 0x1A ends after two records: its size asks
// for room that an address space of 300,000 KB does not have, and the table
// grows from little instead.
TEST(Resources, ASparseTableUnderAnAddressSpaceLimitLoads) {
  if (built_with_asan()) GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit a 300,000 KB address space";
  Files f;
  write_file(f.flow, "h\r\n1,2,0,709\r\n2,3,0,709\r\n\x1A");
  ASSERT_EQ(truncate(f.flow.c_str(), 200 << 20), 0);
  const std::string request = f.request("N01");
  const int status = in_child([&] {
    const rlimit limit{300000 * 1024ull, 300000 * 1024ull};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 93;
    return drainnavigation(request.c_str());
  });
  EXPECT_EQ(status, kCallDone);
  EXPECT_EQ(read_file(f.results), "\"com_id\"\r\n1\r\n2\r\n3\r\n");
}

// ---- The real system: a small file system that fills up. Needs root and
// the right to mount; skipped with the reason otherwise.

TEST(RealSystem, ResultsOnAFullFileSystemStopTheWalkAndReturn6) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  Files f;
  const std::string mounted = f.dir.path + "small/";
  std::filesystem::create_directories(mounted);
  if (mount("marvot-test", mounted.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  struct Unmount {
    std::string at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{mounted};
  // The table lies outside, behind a link: only the results fill the 1 MB.
  write_file(f.dir.path + "table.txt", chain_table(kLongChain));
  ASSERT_EQ(symlink((f.dir.path + "table.txt").c_str(), (mounted + "dflow.txt").c_str()), 0);
  const std::string request =
      "N03`" + std::to_string(kLongChain) + "`t`small/`data`" + f.dir.path;
  EXPECT_EQ(drainnavigation(request.c_str()), kCallIncomplete);
  const std::string messages = read_file(f.messages);
  EXPECT_TRUE(ends_with(messages, "Read_all completed\r\n" + results_failed_line(mounted + "results.txt")))
      << messages.substr(messages.size() > 300 ? messages.size() - 300 : 0);
}

// ---- The toolkit writing to a full device.

int run_shell(const std::string &command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ToolkitWriteFaults, CheckAndBatchOnAFullDeviceSayWhyAndExit2) {
  ScratchDir dir;
  write_file(dir.path + "dflow.txt", chain_table(3000));
  const std::string cli = MARVOT_CLI;
  const std::string table = dir.path + "dflow.txt";
  const std::string err = dir.path + "stderr.txt";
  struct Row {
    std::string args;
    std::string said;
  };
  const Row rows[] = {
      {"check --table " + table + " > /dev/full",
       "marvot-navigate check: cannot write standard output: No space left on device\n"},
      {"batch --table " + table + " --checks N03 --reach 3000 > /dev/full",
       "marvot-navigate batch: cannot write standard output: No space left on device\n"},
      {"batch --table " + table + " --checks N03 --reach 3000 --out /dev/full",
       "marvot-navigate batch: cannot write /dev/full: No space left on device\n"},
  };
  for (const Row &row : rows) {
    EXPECT_EQ(run_shell("'" + cli + "' " + row.args + " 2> " + err), 2) << row.args;
    EXPECT_EQ(read_file(err), row.said) << row.args;
  }
}

}  // namespace

namespace {

// The raw file API the loaders build on: positioned reads leave the file
// position alone, report the end as 0, and fail where the hook says.
TEST(RawFile, ReadAtReadsAtItsOffsetAndFailsWhenInjected) {
  ScratchDir dir;
  const std::string path = dir.path + "blocks.bin";
  write_file(path, "0123456789");
  RawFile file;
  ASSERT_EQ(raw_open_read(path, file), 0);
  EXPECT_EQ(raw_size(file), 10);
  char buffer[8];
  int error = 0;
  ASSERT_EQ(raw_read_at(file, buffer, 4, 6, error), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(raw_read_at(file, buffer, 4, 10, error), 0);
  ASSERT_EQ(raw_read_some(file, buffer, 3, error), 3);  // the position stayed at 0
  EXPECT_EQ(std::string(buffer, 3), "012");
  arm_fault(FaultOp::kRead, 1, EIO);
  EXPECT_EQ(raw_read_at(file, buffer, 4, 0, error), -1);
  EXPECT_TRUE(disarm_fault());
  EXPECT_EQ(error, EIO);
  EXPECT_EQ(raw_close(file), 0);
  EXPECT_EQ(raw_open_read(dir.path + "none", file), ENOENT);
}

}  // namespace
