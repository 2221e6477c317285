// The walk whose threads hand each other work, when the work handed over
// fails: the failure reaches the caller and every thread leaves, whether
// the thread that was handed the work fails to take it or to walk it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

#include "attributes/shared_walk.h"

namespace {

// Set on the thread that seeded the walk: any other thread holds only
// what was handed to it.
thread_local bool seeded = false;

enum class Failing { kTakingTheHandedWork, kWalkingTheHandedWork };

struct HandOver {
  Failing failing;
  std::atomic<bool> reached{false};  // a thread that was handed work failed
};
HandOver *hand_over = nullptr;

// An entry whose copy on a thread that did not seed is the hand-over's
// own copy into that thread's stack, made under the walk's lock.
struct Fragile {
  int depth = 0;
  Fragile() = default;
  explicit Fragile(int d) : depth(d) {}
  Fragile(const Fragile &o) : depth(o.depth) {
    if (!seeded && hand_over->failing == Failing::kTakingTheHandedWork) {
      hand_over->reached = true;
      throw std::bad_alloc();
    }
  }
  Fragile &operator=(const Fragile &) = default;
};

// Runs the walk on a thread of its own, and sets whether it threw
// std::bad_alloc. A walk whose threads still wait for one another after
// two minutes ends the test program with status 1.
void run_walk(HandOver &h, bool &threw_bad_alloc) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread walker([&] {
    // One slice for two threads: the one that seeds it walks on until the
    // other, idle, has been handed half of its stack.
    try {
      shared_walk<Fragile>(
          2, CancelWatch{}, 1,
          [](size_t, std::vector<Fragile> &stack) {
            seeded = true;
            for (int k = 0; k < 8; ++k) stack.push_back(Fragile(k));
          },
          [&h](const Fragile &e, std::vector<Fragile> &stack) {
            if (!seeded && h.failing == Failing::kWalkingTheHandedWork) {
              h.reached = true;
              throw std::bad_alloc();
            }
            // Bounded, should the second thread never start.
            if (!h.reached && e.depth < (1 << 24)) stack.push_back(Fragile(e.depth + 1));
          });
    } catch (const std::bad_alloc &) {
      threw_bad_alloc = true;
    }
    seeded = false;
    std::lock_guard<std::mutex> hold(m);
    done = true;
    cv.notify_all();
  });
  std::unique_lock<std::mutex> hold(m);
  if (!cv.wait_for(hold, std::chrono::minutes(2), [&] { return done; })) {
    std::fprintf(stderr, "the walk's threads are still waiting for one another\n");
    std::_Exit(1);  // the walker's frames are still in use: no orderly end
  }
  hold.unlock();
  walker.join();
}

TEST(SharedWalk, HandedWorkThatFailsReachesTheCallerAndEveryThreadLeaves) {
  for (const Failing failing : {Failing::kTakingTheHandedWork, Failing::kWalkingTheHandedWork}) {
    SCOPED_TRACE(failing == Failing::kTakingTheHandedWork ? "taking" : "walking");
    HandOver h{failing};
    hand_over = &h;
    bool threw = false;
    run_walk(h, threw);
    EXPECT_TRUE(h.reached);  // the work was handed over, and failed there
    EXPECT_TRUE(threw);
    hand_over = nullptr;
  }
}

}  // namespace
