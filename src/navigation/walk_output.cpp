// Writing the reaches that a walk output without a log line.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <string>

#include "navigation/walk_output.h"

// What the walk has filled of the visited list, and whether it has ended, as
// the thread that writes while it goes sees them under the gate.
struct UnwrittenStream {
  ThreadGate gate;
  size_t filled = 0;  // whole slices
  bool ended = false;
};

namespace {

// The results lines of reaches [lo, hi) of `batch`, as they stand on disk.
void format_slice(const Network &net, const WalkState &state, const std::vector<Reach> &batch,
                  size_t lo, size_t hi, std::string &text) {
  constexpr size_t kAhead = 16;
  text.resize((hi - lo) * 22);
  char *p = text.data();
  for (size_t i = lo; i < hi; ++i) {
    if (i + kAhead < hi) prefetch(&net.ids[batch[i + kAhead]]);
    const int64_t id = label_of(net, state, batch[i]);
    if (id == 0) continue;
    p = std::to_chars(p, p + 20, id).ptr;
    *p++ = '\r';
    *p++ = '\n';
  }
  text.resize(static_cast<size_t>(p - text.data()));
}

// Writes the reaches of the visited list from `from`, a slice's start, on.
void write_from(const Network &net, const WalkState &state, WalkOutput &out, size_t from) {
  const std::vector<Reach> &batch = state.visited.held;
  const size_t n = batch.size();
  if (out.results == nullptr) {
    // Room for every reach at once: a list of a whole basin grown a reach
    // at a time would be copied at each doubling, and faulted in again. A
    // list that many walks fill in turn still grows by doubling, so that
    // it is not copied again for every walk.
    if (out.collected != nullptr) {
      std::vector<int64_t> &list = *out.collected;
      const size_t needed = list.size() + (n - from);
      if (needed > list.capacity()) reserve_large(list, std::max(needed, 2 * list.capacity()));
    }
    constexpr size_t kAhead = 16;
    for (size_t i = from; i < n; ++i) {
      if (i + kAhead < n) prefetch(&net.ids[batch[i + kAhead]]);
      if ((i + 1) % kCancelLookEvery == 0) stop_if_cancelled(out.cancel);
      output_reach(out, label_of(net, state, batch[i]));
    }
    return;
  }
  // Slices formatted by the threads, then written in order; a round at a
  // time, so that what waits formatted stays small.
  const size_t slices = (n - from + kSliceReaches - 1) / kSliceReaches;
  const size_t per_round = static_cast<size_t>(std::max(out.workers, 1)) * 4;
  std::vector<std::string> text(std::min(slices, per_round));
  using Clock = std::chrono::steady_clock;
  for (size_t first = 0; first < slices; first += per_round) {
    const size_t count = std::min(per_round, slices - first);
    const Clock::time_point begin = out.times != nullptr ? Clock::now() : Clock::time_point();
    run_parallel(out.workers, count, [&](size_t k) {
      const size_t lo = from + (first + k) * kSliceReaches;
      format_slice(net, state, batch, lo, std::min(n, lo + kSliceReaches), text[k]);
    });
    const Clock::time_point formatted = out.times != nullptr ? Clock::now() : Clock::time_point();
    for (size_t k = 0; k < count; ++k) writer_put_bytes(*out.results, text[k].data(), text[k].size());
    if (out.times != nullptr) {
      out.times->format += std::chrono::duration<double>(formatted - begin).count();
      out.times->write += std::chrono::duration<double>(Clock::now() - formatted).count();
    }
    if (out.results->failed) break;
  }
  if (out.results->failed) {
    if (out.messages != nullptr) write_message(*out.messages, Message::kOutputIncomplete, {out.results_path});
    throw CallStopped{kCallIncomplete};
  }
}

// The second thread of walk_then_write: each slice as it is filled,
// formatted and handed to the results file; returns where the walk's end
// left it, the reaches written.
size_t write_as_filled(const Network &net, const WalkState &state, WalkOutput &out,
                       UnwrittenStream &stream) {
  std::string text;
  size_t done = 0;
  for (;;) {
    size_t filled = 0;
    bool ended = false;
    {
      GateHold hold(stream.gate);
      while (stream.filled == done && !stream.ended) stream.gate.wait();
      filled = stream.filled;
      ended = stream.ended;
    }
    // Once the file has failed it drops what it is given; the caller
    // reports it when the walk is over.
    for (; done < filled; done += kSliceReaches) {
      format_slice(net, state, state.visited.held, done, done + kSliceReaches, text);
      writer_put_bytes(*out.results, text.data(), text.size());
    }
    if (ended) return done;
  }
}

}  // namespace

void write_unwritten(const Network &net, WalkState &state, WalkOutput &out) {
  write_from(net, state, out, 0);
}

void publish_unwritten(WalkOutput &out, size_t filled) {
  UnwrittenStream &stream = *out.stream;
  GateHold hold(stream.gate);
  stream.filled = filled;
  stream.gate.wake_all();
}

void walk_then_write(const Network &net, WalkState &state, WalkOutput &out,
                     void (*walk)(void *context), void *context) {
  // On a network of two slices or fewer the walk ends before a second
  // thread would have started to help.
  if (out.results == nullptr || out.workers < 2 || state.reaches <= 2 * kSliceReaches) {
    walk(context);
    write_unwritten(net, state, out);
    return;
  }
  // The writing thread reads the list as the walk appends to it: it must
  // never move, and a walk outputs each reach once at most.
  reserve_large(state.visited.held, state.reaches);
  UnwrittenStream stream;
  // Whichever task starts first walks, so that the writer only ever waits
  // on a walk under way: where no second thread can be had, the two run
  // one after the other.
  std::atomic<bool> walk_taken{false};
  size_t written = 0;
  out.stream = &stream;
  struct Unhook {
    WalkOutput &out;
    ~Unhook() { out.stream = nullptr; }
  } unhook{out};
  run_parallel(2, 2, [&](size_t) {
    if (!walk_taken.exchange(true)) {
      struct End {
        UnwrittenStream &stream;
        ~End() {
          GateHold hold(stream.gate);
          stream.ended = true;
          stream.gate.wake_all();
        }
      } end{stream};
      walk(context);
    } else {
      written = write_as_filled(net, state, out, stream);
    }
  });
  out.stream = nullptr;
  write_from(net, state, out, written);
}
