// Stopping a long operation from outside it: a program interrupts a network
// and every operation that was running on it stops at its next look.
#ifndef MARVOT_BASE_CANCEL_H_
#define MARVOT_BASE_CANCEL_H_

#include <atomic>
#include <cstdint>

// How often the loops look, in steps (reaches settled, links examined):
// often enough to stop within a millisecond, rarely enough to cost nothing.
constexpr uint32_t kCancelLookEvery = 4096;

// What an operation watches: a counter of interrupts, and the value it held
// when the operation began. Interrupting only adds to the counter, so it is
// safe from any thread and from a signal handler, and an operation begun
// after the interrupt runs to its end. A watch without a counter never
// stops anything.
struct CancelWatch {
  const std::atomic<uint32_t> *interrupts = nullptr;
  uint32_t seen = 0;

  // A watch of `counter` from now on.
  static CancelWatch of(const std::atomic<uint32_t> &counter) {
    return {&counter, counter.load(std::memory_order_acquire)};
  }
  bool requested() const {
    return interrupts != nullptr && interrupts->load(std::memory_order_relaxed) != seen;
  }
};

// Thrown by an operation whose watch was interrupted, once it has left its
// state fit for the next one; caught where the operation's status is made.
struct Cancelled {};

// Throws Cancelled when the watch was interrupted. For the loops, which
// call it every kCancelLookEvery steps.
inline void stop_if_cancelled(const CancelWatch &watch) {
  if (watch.requested()) throw Cancelled{};
}

// A loop's steps, counted so that it looks at its watch every
// kCancelLookEvery of them: one comparison a step.
class CancelLooks {
 public:
  explicit CancelLooks(const CancelWatch &watch) : watch_(watch) {}
  // Throws Cancelled once the watch is interrupted, at every
  // kCancelLookEvery-th step.
  void step() {
    if (++steps_ != kCancelLookEvery) return;
    steps_ = 0;
    stop_if_cancelled(watch_);
  }

 private:
  const CancelWatch &watch_;
  uint32_t steps_ = 0;
};

#endif  // MARVOT_BASE_CANCEL_H_
