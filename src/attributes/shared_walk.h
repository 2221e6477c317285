// A walk whose threads share their work: each takes slices of the starts
// and walks on from them depth first on a stack of its own, and when a
// thread runs out of work, the others hand it the oldest half of their
// stacks (nearest the starts, with the most still to come), so that one
// great river is shared among the threads rather than walked by the one
// that found its start. Internal to src/attributes.
#ifndef MARVOT_ATTRIBUTES_SHARED_WALK_H_
#define MARVOT_ATTRIBUTES_SHARED_WALK_H_

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "base/cancel.h"
#include "platform/platform.h"

// Calls seed(k, stack) for every slice k below `slices`, which pushes the
// slice's starts, and step(entry, stack) for every entry pushed, which
// pushes what the entry makes ready; on up to `workers` threads. Looks at
// `cancel` between slices. Throws what the calls throw, and std::bad_alloc
// when work handed over finds no room, once every thread is done.
template <class Entry, class Seed, class Step>
void shared_walk(int workers, const CancelWatch &cancel, size_t slices, Seed &&seed, Step &&step) {
  std::atomic<size_t> next_slice{0};
  ThreadGate gate;
  std::vector<Entry> shared;          // handed over, under `gate`
  int busy = 0;                       // threads with work, under `gate`
  std::atomic<int> idle{0};           // threads waiting for work
  std::atomic<bool> stopping{false};  // a call failed: every walk ends early
  std::exception_ptr failed;          // the first failure, under `gate`
  // Under `gate`: the failure kept and the work left dropped, so that no
  // thread takes more and every one leaves once the busy ones are done.
  auto fail = [&] {
    if (!failed) failed = std::current_exception();
    shared.clear();
    stopping.store(true, std::memory_order_relaxed);
    next_slice.store(slices, std::memory_order_relaxed);
  };
  auto walk = [&](std::vector<Entry> &stack) {
    uint32_t since_look = 0;
    while (!stack.empty()) {
      const Entry e = stack.back();
      stack.pop_back();
      step(e, stack);
      if (++since_look < 256) continue;
      since_look = 0;
      if (stopping.load(std::memory_order_relaxed)) return;
      if (stack.size() < 2 || idle.load(std::memory_order_relaxed) == 0) continue;
      const size_t half = stack.size() / 2;
      {
        GateHold held(gate);
        shared.insert(shared.end(), stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(half));
        gate.wake_all();
      }
      stack.erase(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(half));
    }
  };
  // A thread whose walk fails stays counted busy until it comes back to
  // the gate, as one that is done does.
  auto guarded = [&](std::vector<Entry> &stack, auto &&work) {
    try {
      work();
    } catch (...) {
      GateHold held(gate);
      fail();
      stack.clear();
    }
  };
  run_parallel(workers, static_cast<size_t>(std::max(1, workers)), [&](size_t) {
    std::vector<Entry> stack;
    {
      GateHold held(gate);
      ++busy;
    }
    guarded(stack, [&] {
      for (;;) {
        const size_t k = next_slice.fetch_add(1, std::memory_order_relaxed);
        if (k >= slices || cancel.requested()) break;
        seed(k, stack);
        walk(stack);
      }
    });
    GateHold held(gate);
    for (;;) {
      --busy;  // this thread's work is done
      if (shared.empty() && busy != 0) {
        idle.fetch_add(1, std::memory_order_relaxed);
        while (shared.empty() && busy != 0) gate.wait();
        idle.fetch_sub(1, std::memory_order_relaxed);
      }
      if (shared.empty()) {  // busy is 0: every walk is done
        gate.wake_all();
        return;
      }
      // Half of what was handed over, the rest left for the next thread.
      // The thread counts itself busy only once it holds the work: one
      // that fails to take it leaves none behind for the others to wait on.
      const size_t take = (shared.size() + 1) / 2;
      try {
        stack.assign(shared.end() - static_cast<std::ptrdiff_t>(take), shared.end());
      } catch (...) {
        fail();
        gate.wake_all();
        return;
      }
      ++busy;
      shared.resize(shared.size() - take);
      if (!shared.empty()) gate.wake_all();
      held.release();
      guarded(stack, [&] { walk(stack); });
      held.retake();
    }
  });
  if (failed) std::rethrow_exception(failed);
  stop_if_cancelled(cancel);
}

#endif  // MARVOT_ATTRIBUTES_SHARED_WALK_H_
