// Writing the reaches that a walk output without a log line.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <string>

#include "navigation/walk_output.h"

namespace {

constexpr size_t kSliceReaches = size_t{1} << 16;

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

}  // namespace

void write_unwritten(const Network &net, WalkState &state, WalkOutput &out) {
  std::vector<Reach> &batch = state.unwritten;
  const size_t n = batch.size();
  if (out.results == nullptr) {
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) prefetch(&net.ids[batch[i + kAhead]]);
      if ((i + 1) % kCancelLookEvery == 0) stop_if_cancelled(out.cancel);
      output_reach(out, label_of(net, state, batch[i]));
    }
    batch.clear();
    return;
  }
  // Slices formatted by the threads, then written in order; a round at a
  // time, so that what waits formatted stays small.
  const size_t slices = (n + kSliceReaches - 1) / kSliceReaches;
  const size_t per_round = static_cast<size_t>(std::max(out.workers, 1)) * 4;
  std::vector<std::string> text(std::min(slices, per_round));
  using Clock = std::chrono::steady_clock;
  for (size_t first = 0; first < slices; first += per_round) {
    const size_t count = std::min(per_round, slices - first);
    const Clock::time_point begin = out.times != nullptr ? Clock::now() : Clock::time_point();
    run_parallel(out.workers, count, [&](size_t k) {
      const size_t lo = (first + k) * kSliceReaches;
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
  batch.clear();
  if (out.results->failed) {
    if (out.messages != nullptr) write_message(*out.messages, Message::kOutputIncomplete, {out.results_path});
    throw CallStopped{kCallIncomplete};
  }
}
