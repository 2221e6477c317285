// Text-mode streams, the process end and the crews of worker threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/cancel.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

// A reader that failed to open fails the expectation without ending the helper, so the loop tests
// `reader` again before using it and the caller gets an empty list. Each line is copied by its
// size, not up to a NUL, so lines holding NUL bytes compare whole.
std::vector<std::string> all_lines(const std::string &path) {
  ReaderPtr reader(open_reader(path));
  EXPECT_TRUE(reader);
  std::vector<std::string> lines;
  LineView line;
  while (reader && read_line(*reader, line)) lines.emplace_back(line.text, line.size);
  return lines;
}

// The first put ends in "c" with no line feed, so the first number joins it and the file shows
// "c0". INT32_MIN is among the numbers because its magnitude does not fit an int32_t, so negating
// it before printing would overflow.
TEST(TextWriter, LineFeedsBecomeCrLfAndNumbersAreSignedDecimal) {
  ScratchDir dir;
  TextWriter *w = open_writer(dir.path + "out.txt");
  ASSERT_NE(w, nullptr);
  writer_put(*w, "a\nb\n\nc", 6);
  for (int32_t n : {0, 7, -7, INT32_MAX, INT32_MIN}) {
    writer_put_int(*w, n);
    writer_put(*w, "\n", 1);
  }
  close_writer(w);
  EXPECT_EQ(read_file(dir.path + "out.txt"),
            "a\r\nb\r\n\r\nc0\r\n7\r\n-7\r\n2147483647\r\n-2147483648\r\n");
}

TEST(TextWriter, HoldsItsBufferUntilFlushedFullOrClosed) {
  ScratchDir dir;
  const std::string path = dir.path + "out.txt";
  TextWriter *w = open_writer(path);
  ASSERT_NE(w, nullptr);
  writer_put(*w, "x\n", 2);
  // The file is read while the writer is still open: it must be empty here, since the two bytes
  // are still held.
  EXPECT_EQ(read_file(path), "");
  writer_flush(*w);
  EXPECT_EQ(read_file(path), "x\r\n");
  // Filling the buffer writes it out; the rest waits.
  std::string block(kWriterBufferSize, 'y');
  // The block holds no line feed, so it grows by no CR and is exactly one buffer long. The file is
  // read only after the extra "z", so the test holds whether a full buffer goes out at once or at
  // the next put.
  writer_put(*w, block.data(), block.size());
  writer_put(*w, "z", 1);
  EXPECT_EQ(read_file(path), "x\r\n" + block);
  close_writer(w);
  EXPECT_EQ(read_file(path), "x\r\n" + block + "z");
}

TEST(TextWriter, EmptiesAnExistingFileAndRefusesADirectory) {
  ScratchDir dir;
  write_file(dir.path + "old.txt", "a much longer earlier content\r\n");
  TextWriter *w = open_writer(dir.path + "old.txt");
  ASSERT_NE(w, nullptr);
  writer_put(*w, "new\n", 4);
  close_writer(w);
  EXPECT_EQ(read_file(dir.path + "old.txt"), "new\r\n");
  EXPECT_EQ(open_writer(dir.path), nullptr);
  EXPECT_EQ(open_writer(dir.path + "missing/x.txt"), nullptr);
}

// Writes at their places make the file whatever their order, beside a
// write in turn before them; an injected failure is the write's error and
// leaves that place unwritten.
TEST(RawFile, WritesAtTheirPlacesMakeTheWholeFile) {
  ScratchDir dir;
  RawFile file;
  ASSERT_EQ(raw_open_write(dir.path + "placed.txt", file), 0);
  ASSERT_EQ(raw_write_all(file, "head:", 5), 0);
  struct Piece {
    const char *text;
    int64_t at;
  };
  // "head:" takes offsets 0 to 4, "a" 5, "bbb" 6 to 8, "ccc" 9 to 11 and "dd" 12 to 13. Writing
  // "ccc" first leaves a gap that later pieces fill, and the empty piece at 7 must change nothing
  // though it lies inside "bbb".
  const Piece pieces[] = {{"ccc", 9}, {"a", 5}, {"", 7}, {"bbb", 6}, {"dd", 12}};
  for (const Piece &p : pieces) EXPECT_EQ(raw_write_all_at(file, p.text, std::strlen(p.text), p.at), 0) << p.text;
  arm_fault(FaultOp::kWrite, 1, ENOSPC);
  // Offset 14 is just past "dd", so if any of the refused bytes were written the file would be
  // longer than the expected text.
  EXPECT_EQ(raw_write_all_at(file, "zz", 2, 14), ENOSPC);
  EXPECT_TRUE(disarm_fault());
  EXPECT_EQ(raw_close(file), 0);
  EXPECT_EQ(read_file(dir.path + "placed.txt"), "head:abbbcccdd");
}

TEST(TextReader, ReadsLinesAsATextStream) {
  struct Row {
    const char *name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Only the one CR directly before a line feed is dropped, so "a\r\r\n" keeps its first CR. The
  // NUL row gives its length, as a string built from the bare literal would end at the NUL. The
  // 0x1A literals are split so that the hex escape does not take in the letter after it.
  const std::vector<Row> rows = {
      {"lf", "a\nb\n", {"a", "b"}},
      {"crlf", "a\r\nb\r\n", {"a", "b"}},
      {"lone cr kept", "a\rb\r\nc\r", {"a\rb", "c\r"}},
      {"cr cr lf", "a\r\r\n", {"a\r"}},
      {"last line without lf", "a\nb", {"a", "b"}},
      {"empty lines", "\n\r\n\n", {"", "", ""}},
      {"0x1A ends the file", "a\nb\x1A" "c\nd\n", {"a", "b"}},
      {"0x1A first", "\x1A" "a\n", {}},
      {"nul is a character", std::string("1\0,2\n", 5), {std::string("1\0,2", 4)}},
      {"empty file", "", {}},
  };
  for (const Row &row : rows) {
    ScratchDir dir;
    write_file(dir.path + "in.txt", row.bytes);
    EXPECT_EQ(all_lines(dir.path + "in.txt"), row.lines) << row.name;
  }
}

TEST(TextReader, ReadsLinesLongerThanItsChunkWhole) {
  ScratchDir dir;
  std::string long_line(3 * 1024 * 1024 + 17, 'z');
  long_line[1 << 20] = '\r';  // a CR at a chunk boundary stays a CR
  write_file(dir.path + "in.txt", "h\r\n" + long_line + "\r\nend");
  std::vector<std::string> lines = all_lines(dir.path + "in.txt");
  // This one must stop the test, since the lines below index into the result.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], long_line);
  EXPECT_EQ(lines[2], "end");
}

TEST(TextReader, CrLfSplitAcrossChunksReadsAsLineFeed) {
  ScratchDir dir;
  // With 1048575 letters the CR is at offset 1048575 and its line feed at 1048576, in the next
  // chunk. The reader cannot decide whether to keep the CR until it has seen that next byte.
  std::string first((1 << 20) - 1, 'a');  // its CR is the chunk's last byte
  write_file(dir.path + "in.txt", first + "\r\nb\r\n");
  EXPECT_EQ(all_lines(dir.path + "in.txt"), (std::vector<std::string>{first, "b"}));
}

TEST(TextReader, MissingFileAndDirectoryAreNotOpened) {
  ScratchDir dir;
  EXPECT_EQ(open_reader(dir.path + "none.txt"), nullptr);
  EXPECT_EQ(open_reader(dir.path), nullptr);
}

TEST(EndProcess, WritesOutTheCallsOpenWritersFirst) {
  // A death test's child may run this test from its start again (always on
  // Windows): it finds the parent's folder in the environment.
  static const char kShared[] = "MARVOT_END_PROCESS_DIR";
  // Stays null when the folder's name was inherited, so only the process that made the folder owns
  // it.
  std::unique_ptr<ScratchDir> own;
  std::string folder;
  if (const char *inherited = std::getenv(kShared)) {
    folder = inherited;
  } else {
    own = std::make_unique<ScratchDir>();
    folder = own->path;
    // Must come before the death test, so that the child starts with the name in its environment.
    set_environment(kShared, folder);
  }
  const std::string path = folder + "open.txt";
  const std::string other_path = folder + "other.txt";
  EXPECT_EXIT(
      {
        OpenWriters call;
        OpenWriters other_call;
        TextWriter *w = open_writer(path, nullptr, &call);
        writer_put(*w, "kept\n", 5);
        // Another call's writer is that call's to write out, not this end's.
        TextWriter *other = open_writer(other_path, nullptr, &other_call);
        writer_put(*other, "not this call's\n", 16);
        end_process(1, call);
      },
      testing::ExitedWithCode(1), "");
  // The child's memory is gone by now, so the files are the only evidence: the first text got
  // there through end_process, as nothing in the child flushed or closed its writer.
  EXPECT_EQ(read_file(path), "kept\r\n");
  EXPECT_EQ(read_file(other_path), "");
  set_environment(kShared, "");
}

// The tasks of one round: each index must run once.
struct RoundTally {
  // The counters are made at their full number here because atomics cannot be moved, so the vector
  // could not grow later. Indexes given to `run` must be below `tasks`.
  explicit RoundTally(size_t tasks) : runs(tasks) {}
  std::vector<std::atomic<int>> runs;
  // Counting instead of setting a flag makes a task that ran twice show up as 2. The add is atomic
  // since a round's tasks run on several threads.
  void run(size_t i) { runs[i].fetch_add(1); }
  bool each_once() const {
    for (const std::atomic<int> &r : runs)
      if (r.load() != 1) return false;
    return true;
  }
};

TEST(WorkerCrew, StartsItsThreadsOnceForAllItsRounds) {
  // The expected starts are the smaller of workers and tasks, less one for the leader: 4 workers
  // with 2 tasks give 1. They do not grow with the ten rounds, as the threads are kept between
  // them.
  const struct {
    int workers;
    size_t tasks;
    int64_t starts;  // thread starts over ten rounds
  } rows[] = {
      {4, 100, 3},  // three beside the leader, started at the first round
      {4, 2, 1},    // rounds of two tasks want one beside the leader
      {4, 1, 0},    // a round of one task runs on the leader alone
      {1, 100, 0},  // a crew of one is the leader
  };
  for (const auto &row : rows) {
    arm_fault(FaultOp::kThreadStart, INT64_MAX, 0);  // counts, never fails
    {
      WorkerCrew crew(row.workers);
      for (int round = 0; round < 10; ++round) {
        RoundTally tally(row.tasks);
        run_parallel(crew, row.tasks, [&](size_t i) { tally.run(i); });
        EXPECT_TRUE(tally.each_once()) << row.workers << " workers, round " << round;
      }
    }
    // The count is read after the crew has gone out of scope, so it covers its whole life, and
    // before the disarming.
    EXPECT_EQ(fault_operations(FaultOp::kThreadStart), row.starts)
        << row.workers << " workers, " << row.tasks << " tasks a round";
    disarm_fault();
  }
  // Without a crew, every round starts its own.
  arm_fault(FaultOp::kThreadStart, INT64_MAX, 0);
  // Three threads beside the caller in each of ten rounds make 30 starts, against 3 for the crew
  // with the same work.
  for (int round = 0; round < 10; ++round) run_parallel(4, 100, [](size_t) {});
  EXPECT_EQ(fault_operations(FaultOp::kThreadStart), 30);
  disarm_fault();
}

TEST(WorkerCrew, ARoundUsesNoMoreThreadsThanItAsks) {
  WorkerCrew crew(8);
  for (int most : {1, 2, 3, 8}) {
    std::atomic<int> inside{0}, widest{0};
    // The task below captures nothing and gets its state through the context pointer, so the
    // counters travel in this struct. It must outlive the call to `run`.
    struct Round {
      std::atomic<int> &inside, &widest;
    } round{inside, widest};
    crew.run(
        64,
        [](void *context, size_t) {
          Round &r = *static_cast<Round *>(context);
          const int now = r.inside.fetch_add(1) + 1;
          int seen = r.widest.load();
          // Raises `widest` to `now` unless it is already as high. A failed exchange reloads
          // `seen`: with `now` 3 and `seen` 2, if another thread stores 4 first, `seen` becomes 4
          // and the loop ends.
          while (now > seen && !r.widest.compare_exchange_weak(seen, now)) {
          }
          // Long enough that other threads would join in if they could.
          std::atomic<int> spin{0};
          while (spin.fetch_add(1, std::memory_order_relaxed) < 20000) {
          }
          r.inside.fetch_sub(1);
        },
        &round, most);
    EXPECT_LE(widest.load(), most) << most << " asked";
    // Only one thread is certain, since a single thread may take every task before the others get
    // going.
    EXPECT_GE(widest.load(), 1) << most << " asked";
  }
}

TEST(WorkerCrew, AThreadThatCannotStartLeavesItsShareToTheOthers) {
  // A crew of four starts three threads, so each of the three starts is made to fail in turn. The
  // fault is armed before the first round, where the starts happen.
  for (int64_t failing = 1; failing <= 3; ++failing) {
    arm_fault(FaultOp::kThreadStart, failing, EAGAIN);
    {
      WorkerCrew crew(4);
      for (int round = 0; round < 3; ++round) {
        RoundTally tally(50);
        run_parallel(crew, 50, [&](size_t i) { tally.run(i); });
        EXPECT_TRUE(tally.each_once()) << "start " << failing << " fails, round " << round;
      }
    }
    EXPECT_TRUE(disarm_fault()) << "start " << failing;
  }
}

TEST(WorkerCrew, RaisesATasksFailureOnTheLeaderAndRunsOnAfterIt) {
  WorkerCrew crew(4);
  EXPECT_THROW(run_parallel(crew, 40,
                            [](size_t i) {
                              if (i == 17) throw std::bad_alloc();
                            }),
               std::bad_alloc);
  EXPECT_THROW(run_parallel(crew, 40,
                            [](size_t i) {
                              if (i == 3) throw Cancelled{};
                            }),
               Cancelled);
  // A fresh tally on the same crew shows that neither failure is raised again and that no task is
  // skipped. The failed rounds make no claim about which of their other tasks ran.
  RoundTally tally(40);
  run_parallel(crew, 40, [&](size_t i) { tally.run(i); });
  EXPECT_TRUE(tally.each_once());
}

TEST(WorkerCrew, ARoundAskedForFromATaskRunsOnThreadsOfItsOwn) {
  WorkerCrew crew(4);
  RoundTally outer(8);
  std::vector<std::unique_ptr<RoundTally>> inner;
  for (int i = 0; i < 8; ++i) inner.push_back(std::make_unique<RoundTally>(16));
  run_parallel(crew, 8, [&](size_t i) {
    outer.run(i);
    // The inner round is asked for while the crew is still busy with the outer one; waiting for
    // the crew here could block for good, as the outer round cannot end before this task does.
    // Each outer task has its own tally, so a run credited to the wrong round would show.
    run_parallel(crew, 16, [&](size_t j) { inner[i]->run(j); });
  });
  EXPECT_TRUE(outer.each_once());
  for (const auto &t : inner) EXPECT_TRUE(t->each_once());
}

TEST(WorkerCrew, DisbandedRunsOnWithThreadsStartedAgain) {
  arm_fault(FaultOp::kThreadStart, INT64_MAX, 0);
  WorkerCrew crew(3);
  RoundTally before(30), after(30);
  run_parallel(crew, 30, [&](size_t i) { before.run(i); });
  crew.disband();
  run_parallel(crew, 30, [&](size_t i) { after.run(i); });
  EXPECT_TRUE(before.each_once());
  EXPECT_TRUE(after.each_once());
  // Two threads beside the leader start for the first round and two more after the disbanding; a
  // crew that kept its threads would show 2.
  EXPECT_EQ(fault_operations(FaultOp::kThreadStart), 4);
  disarm_fault();
}

}  // namespace
