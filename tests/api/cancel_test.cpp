// Interrupting a network: every watching call that runs while another
// thread interrupts returns MARVOT_CANCELLED with a null result (and, in
// the sanitizer build, leaks nothing); calls begun after it run as usual.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "api_support.h"
#include "base/cancel.h"
#include "platform/platform.h"

namespace {

// A long main path 1 -> 2 -> ... -> n, and a lengths table for it: every
// walk, distance or nearest pass over it from the outlet takes n steps.
constexpr int64_t kReaches = 300000;

std::string chain_table() {
  std::string text = "from_id,to_id,branch_level,flow_code\r\n";
  for (int64_t r = 1; r < kReaches; ++r)
    text += std::to_string(r) + "," + std::to_string(r + 1) + ",0,709\r\n";
  return text;
}

std::string chain_lengths() {
  std::string text = "reach_id,length\n";
  for (int64_t r = 1; r <= kReaches; ++r) text += std::to_string(r) + ",1.5\n";
  return text;
}

// The chain, opened once for every test here.
struct Chain {
  std::string table = chain_table();
  std::string lengths_text = chain_lengths();
  std::string areas_text = "reach_id,area" + lengths_text.substr(lengths_text.find('\n'));
  NetworkPtr net = open_text(table, 64, 2);
};

const Chain &chain() {
  static const Chain *made = new Chain;
  return *made;
}

// A call of the interface: its status, and its result (freed by the caller).
struct Outcome {
  marvot_status status;
  marvot_result *result = nullptr;
  marvot_lengths *lengths = nullptr;
  marvot_areas *areas = nullptr;
  marvot_attribute_table *table = nullptr;
};

void free_outcome(const Outcome &o) {
  marvot_result_free(o.result);
  marvot_lengths_free(o.lengths);
  marvot_areas_free(o.areas);
  marvot_attribute_table_free(o.table);
}
using Call = std::function<Outcome(marvot_network *)>;

// Runs `call` while another thread interrupts the network without pause,
// from before the call begins until it has returned.
Outcome run_interrupted(marvot_network *net, const Call &call) {
  std::atomic<bool> done{false};
  std::atomic<bool> started{false};
  std::thread interrupter([&] {
    started.store(true);
    while (!done.load()) marvot_interrupt(net);
  });
  while (!started.load()) std::this_thread::yield();
  const Outcome got = call(net);
  done.store(true);
  interrupter.join();
  return got;
}

std::vector<int64_t> ids_of(const marvot_result *result) {
  size_t n = 0;
  const int64_t *ids = marvot_result_ids(result, &n);
  return ids == nullptr ? std::vector<int64_t>{} : std::vector<int64_t>(ids, ids + n);
}

std::vector<int64_t> all_reaches() {
  std::vector<int64_t> ids;
  for (int64_t r = 1; r <= kReaches; ++r) ids.push_back(r);
  return ids;
}

struct WatchingCall {
  const char *what;
  Call call;
};

std::vector<WatchingCall> watching_calls(const ScratchDir &dir) {
  const std::string lengths_path = dir.path + "lengths.csv";
  EXPECT_TRUE(write_file(lengths_path, chain().lengths_text));
  static const std::vector<int64_t> starts(64, kReaches);
  static const std::vector<int64_t> every = all_reaches();
  const int64_t head = 1;
  return {
      {"navigate N03 from the outlet",
       [](marvot_network *net) {
         Outcome o;
         o.status = marvot_navigate(net, kReaches, MARVOT_N03, &o.result);
         return o;
       }},
      {"navigate N02 from the outlet",
       [](marvot_network *net) {
         Outcome o;
         o.status = marvot_navigate(net, kReaches, MARVOT_N02, &o.result);
         return o;
       }},
      {"a batch of 64 walks from the outlet",
       [](marvot_network *net) {
         Outcome o;
         o.status = marvot_navigate_batch(net, starts.data(), starts.size(), MARVOT_N03, &o.result);
         return o;
       }},
      {"distances up from the outlet",
       [](marvot_network *net) {
         Outcome o;
         o.status = marvot_distances(net, nullptr, kReaches, MARVOT_UPSTREAM, MARVOT_NO_LIMIT,
                                     &o.result);
         return o;
       }},
      {"nearest of every reach, one target",
       [head](marvot_network *net) {
         Outcome o;
         o.status = marvot_nearest(net, nullptr, every.data(), every.size(), &head, 1,
                                   MARVOT_UPSTREAM, MARVOT_NO_LIMIT, 1, &o.result);
         return o;
       }},
      {"nearest of every reach, k = 3",
       [head](marvot_network *net) {
         Outcome o;
         o.status = marvot_nearest(net, nullptr, every.data(), every.size(), &head, 1,
                                   MARVOT_UPSTREAM, MARVOT_NO_LIMIT, 3, &o.result);
         return o;
       }},
      {"lengths from text",
       [](marvot_network *net) {
         Outcome o;
         const std::string &text = chain().lengths_text;
         o.status = marvot_lengths_open_text(net, text.data(), text.size(), 0, &o.lengths);
         return o;
       }},
      {"lengths from a file",
       [lengths_path](marvot_network *net) {
         Outcome o;
         o.status = marvot_lengths_open(net, lengths_path.c_str(), 0, &o.lengths);
         return o;
       }},
      {"areas from text",
       [](marvot_network *net) {
         Outcome o;
         const std::string &text = chain().areas_text;
         o.status = marvot_areas_open_text(net, text.data(), text.size(), &o.areas);
         return o;
       }},
      {"every attribute of every reach",
       [](marvot_network *net) {
         Outcome o;
         o.status = marvot_attributes(net, nullptr, nullptr, nullptr, &o.table);
         return o;
       }},
  };
}

// Each watching call is stopped by an interrupt while it runs, leaves
// nothing behind, and the same call afterwards answers in full.
TEST(Threads, InterruptStopsEveryWatchingCall) {
  ScratchDir dir;
  marvot_network *net = chain().net.get();
  ASSERT_NE(net, nullptr);
  for (const WatchingCall &c : watching_calls(dir)) {
    // A call whose whole run fits between two looks of the interrupter
    // would be missed only if that thread never ran meanwhile: a few tries
    // make that out of reach, and each try must be a clean outcome.
    bool cancelled = false;
    for (int attempt = 0; attempt < 20 && !cancelled; ++attempt) {
      Outcome got = run_interrupted(net, c.call);
      if (got.status == MARVOT_CANCELLED) {
        cancelled = true;
        EXPECT_EQ(got.result, nullptr) << c.what;
        EXPECT_EQ(got.lengths, nullptr) << c.what;
        EXPECT_EQ(got.areas, nullptr) << c.what;
        EXPECT_EQ(got.table, nullptr) << c.what;
      } else {
        EXPECT_EQ(got.status, MARVOT_OK) << c.what << ": " << marvot_status_name(got.status);
      }
      free_outcome(got);
    }
    EXPECT_TRUE(cancelled) << c.what;
    Outcome after = c.call(net);
    EXPECT_EQ(after.status, MARVOT_OK) << c.what;
    if (after.result != nullptr) {
      EXPECT_FALSE(ids_of(after.result).empty()) << c.what;
    }
    if (after.table != nullptr) {
      marvot_attribute_info info{};
      EXPECT_EQ(marvot_attribute_table_info(after.table, &info), MARVOT_OK);
      EXPECT_EQ(info.rows, kReaches) << c.what;
    }
    free_outcome(after);
  }
}

// A walk stopped part-way leaves its borrowed state fit: the next walks on
// the same network give what a fresh network gives.
TEST(Threads, AnInterruptedWalkLeavesTheNetworkAsItWas) {
  marvot_network *net = chain().net.get();
  ASSERT_NE(net, nullptr);
  const int64_t middle = kReaches / 2;
  const Walked before = walk(net, middle, MARVOT_N01 | MARVOT_N03);
  ASSERT_EQ(before.status, MARVOT_OK);
  ASSERT_GT(before.ids.size(), static_cast<size_t>(kReaches - 1));  // down to the outlet, up to 1
  for (int round = 0; round < 3; ++round) {
    Outcome got = run_interrupted(net, [](marvot_network *n) {
      Outcome o;
      o.status = marvot_navigate(n, kReaches, MARVOT_N03 | MARVOT_N04, &o.result);
      return o;
    });
    marvot_result_free(got.result);
    const Walked again = walk(net, middle, MARVOT_N01 | MARVOT_N03);
    EXPECT_EQ(again.status, MARVOT_OK);
    EXPECT_EQ(again.ids, before.ids);
  }
}

// An interrupt stops only what runs at that moment: a call begun after it
// runs to its end, and a null network is ignored.
TEST(Threads, AnInterruptBeforeACallDoesNotStopIt) {
  marvot_network *net = chain().net.get();
  ASSERT_NE(net, nullptr);
  for (int k = 0; k < 5; ++k) marvot_interrupt(net);
  marvot_interrupt(nullptr);
  const Walked w = walk(net, kReaches, MARVOT_N02);
  EXPECT_EQ(w.status, MARVOT_OK);
  EXPECT_EQ(w.ids.size(), static_cast<size_t>(kReaches));
  marvot_lengths *lengths = nullptr;
  const std::string &text = chain().lengths_text;
  EXPECT_EQ(marvot_lengths_open_text(net, text.data(), text.size(), 0, &lengths), MARVOT_OK);
  marvot_result *result = nullptr;
  EXPECT_EQ(marvot_distances(net, lengths, kReaches, MARVOT_UPSTREAM, MARVOT_NO_LIMIT, &result),
            MARVOT_OK);
  size_t n = 0;
  const double *d = marvot_result_distances(result, &n);
  ASSERT_EQ(n, static_cast<size_t>(kReaches));
  EXPECT_EQ(d[n - 1], 1.5 * (kReaches - 1));
  marvot_result_free(result);
  marvot_lengths_free(lengths);
}

// Interrupting one network leaves another's calls alone.
TEST(Threads, AnInterruptStopsOnlyItsNetwork) {
  NetworkPtr other = open_text(chain().table, 64, 1);
  ASSERT_TRUE(other);
  marvot_network *net = chain().net.get();
  std::atomic<bool> done{false};
  std::thread interrupter([&] {
    while (!done.load()) marvot_interrupt(net);
  });
  const Walked w = walk(other.get(), kReaches, MARVOT_N03);
  done.store(true);
  interrupter.join();
  EXPECT_EQ(w.status, MARVOT_OK);
  EXPECT_EQ(w.ids.size(), static_cast<size_t>(kReaches));
}

// What a host's signal handler does: the interrupt alone, which takes no
// lock and allocates nothing.
marvot_network *signalled_network = nullptr;
extern "C" void interrupt_on_signal(int) { marvot_interrupt(signalled_network); }

// Ctrl-C as a host turns it into an interrupt: a handler on the calling
// thread itself, run in the middle of the batch.
TEST(Threads, AnInterruptFromASignalHandlerStopsABatch) {
  signalled_network = chain().net.get();
  ASSERT_NE(signalled_network, nullptr);
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = interrupt_on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  static const std::vector<int64_t> starts(64, kReaches);
  const pthread_t caller = pthread_self();
  bool cancelled = false;
  for (int attempt = 0; attempt < 20 && !cancelled; ++attempt) {
    std::atomic<bool> done{false};
    std::thread signaller([&] {
      while (!done.load()) {
        pthread_kill(caller, SIGUSR1);
        std::this_thread::yield();
      }
    });
    marvot_result *result = nullptr;
    const marvot_status status = marvot_navigate_batch(signalled_network, starts.data(),
                                                       starts.size(), MARVOT_N03, &result);
    done.store(true);
    signaller.join();
    if (status == MARVOT_CANCELLED) {
      cancelled = true;
      EXPECT_EQ(result, nullptr);
    } else {
      EXPECT_EQ(status, MARVOT_OK) << marvot_status_name(status);
    }
    marvot_result_free(result);
  }
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_TRUE(cancelled);
}

// A task that throws Cancelled on a worker thread must not end the process:
// the threads stop taking tasks and the calling thread throws it.
TEST(Threads, ACancelInAWorkerTaskReachesTheCaller) {
  for (int workers : {2, 4, 16}) {
    std::atomic<int> ran{0};
    bool caught = false;
    try {
      run_parallel(workers, 1000, [&](size_t i) {
        ran.fetch_add(1);
        if (i == 3) throw Cancelled{};
      });
    } catch (const Cancelled &) {
      caught = true;
    }
    EXPECT_TRUE(caught) << workers << " workers";
    EXPECT_GE(ran.load(), 4) << workers << " workers";
  }
}

}  // namespace
