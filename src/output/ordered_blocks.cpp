// The ordered blocks' writer. Whichever thread finds the next block of a
// text formatted, and no other thread writing that text, writes it;
// otherwise it formats the next block not yet taken into a free buffer,
// or waits. Blocks are taken in one order across the texts, and a text's
// blocks in their own order, so that each text's lowest unwritten block is
// always taken or takable: any count of threads and buffers finishes.
#include "output/ordered_blocks.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "platform/platform.h"

namespace {

struct Formatted {
  char *bytes = nullptr;  // its buffer; nullptr for a block of a refused text
  size_t size = 0;
  bool ready = false;     // formatted (or dropped), not yet written
  uint64_t offset = 0;    // its place in the text, once the blocks before it are formatted
};

struct Text {
  const BlockStream *stream = nullptr;
  std::vector<Formatted> blocks;
  size_t written = 0;    // blocks handed over (or dropped), in order
  bool writing = false;  // a thread is handing one over
  bool refused = false;  // its write refused a block: the rest are dropped
  // With write_at: the blocks whose offsets are known, the bytes before the
  // first that is not, and the blocks taken to write.
  size_t placed = 0, started = 0;
  uint64_t placed_bytes = 0;

  bool positioned() const { return static_cast<bool>(stream->write_at); }
  // The next block to take for writing, or false.
  bool has_next() const {
    if (positioned()) return started < placed;
    return !writing && written < blocks.size() && blocks[written].ready;
  }
  // Places the formatted blocks after the last placed; returns how many.
  size_t place() {
    const size_t before = placed;
    for (; placed < blocks.size() && blocks[placed].ready; ++placed) {
      blocks[placed].offset = placed_bytes;
      placed_bytes += blocks[placed].size;
    }
    return placed - before;
  }
};

struct Block {
  size_t text, index;
};

struct Shared {
  ThreadGate gate;  // the platform's lock: the Windows builds have no std::mutex
  std::vector<Text> texts;
  std::vector<Block> order;
  size_t claimed = 0;     // blocks of `order` taken to format
  size_t unwritten = 0;   // blocks not yet handed over or dropped
  std::vector<char *> free_buffers;
  int waiting = 0;        // threads waiting at the gate
  std::exception_ptr failed;  // what a thread threw: every thread then stops

  // A text whose next block is formatted and that no thread writes; -1 for none.
  int ready_text() const {
    for (size_t t = 0; t < texts.size(); ++t)
      if (texts[t].has_next()) return static_cast<int>(t);
    return -1;
  }

  void fail(GateHold &lock) {
    lock.retake();
    if (!failed) failed = std::current_exception();
    gate.wake_all();
  }

  void work() {
    GateHold lock(gate);
    while (unwritten > 0 && !failed) {
      if (const int t = ready_text(); t >= 0) {
        Text &text = texts[static_cast<size_t>(t)];
        const bool positioned = text.positioned();
        const size_t k = positioned ? text.started++ : text.written;
        text.writing = !positioned;
        const Formatted block = text.blocks[k];
        const bool refused = text.refused;
        lock.release();
        bool taken = true;
        try {
          if (!refused && block.bytes != nullptr)
            taken = positioned ? text.stream->write_at(block.bytes, block.size, block.offset)
                               : text.stream->write(block.bytes, block.size);
        } catch (...) {
          return fail(lock);
        }
        lock.retake();
        if (!taken) text.refused = true;
        text.blocks[k].bytes = nullptr;
        ++text.written;
        text.writing = false;
        if (block.bytes != nullptr) free_buffers.push_back(block.bytes);
        --unwritten;
        // A buffer is free and the text's next block may be ready: both
        // are what waiting threads wait for.
        if (waiting > 0) gate.wake_all();
        continue;
      }
      if (claimed < order.size() && !free_buffers.empty()) {
        const Block next = order[claimed++];
        Text &text = texts[next.text];
        if (text.refused) {
          text.blocks[next.index] = Formatted{nullptr, 0, true, 0};
          text.place();
          continue;
        }
        char *buffer = free_buffers.back();
        free_buffers.pop_back();
        lock.release();
        size_t size = 0;
        try {
          size = static_cast<size_t>(text.stream->format(buffer, next.index) - buffer);
        } catch (...) {
          return fail(lock);
        }
        lock.retake();
        text.blocks[next.index] = Formatted{buffer, size, true, 0};
        // No wake for one block: this thread looks for what it made ready
        // itself. Blocks placed at once can be written at once.
        if (text.place() > 1 && waiting > 0) gate.wake_all();
        continue;
      }
      ++waiting;
      gate.wait();
      --waiting;
    }
  }
};

}  // namespace

bool write_ordered_blocks(const std::vector<BlockStream> &texts, int threads, size_t buffers) {
  Shared shared;
  size_t most_bytes = 1;
  for (const BlockStream &stream : texts) {
    Text text;
    text.stream = &stream;
    text.blocks.resize(stream.blocks);
    shared.texts.push_back(std::move(text));
    shared.unwritten += stream.blocks;
    most_bytes = std::max(most_bytes, stream.most_bytes);
    for (size_t k = 0; k < stream.blocks; ++k) shared.order.push_back({shared.texts.size() - 1, k});
  }
  // Interleaved by their place in their text, so that every text's writer
  // has work from the first blocks to the last.
  // Ties go to the earlier text; a text's own blocks never tie.
  std::sort(shared.order.begin(), shared.order.end(), [&texts](const Block &a, const Block &b) {
    const size_t left = (2 * a.index + 1) * texts[b.text].blocks, right = (2 * b.index + 1) * texts[a.text].blocks;
    return left != right ? left < right : a.text < b.text;
  });
  // Left uninitialized: only the bytes formatted take memory.
  std::vector<std::unique_ptr<char[]>> held;
  for (size_t b = 0; b < std::max<size_t>(buffers, 1); ++b) {
    held.emplace_back(new char[most_bytes]);
    shared.free_buffers.push_back(held.back().get());
  }
  threads = std::max(threads, 1);
  run_parallel(threads, static_cast<size_t>(threads), [&shared](size_t) { shared.work(); });
  if (shared.failed) std::rethrow_exception(shared.failed);
  bool all = true;
  for (const Text &text : shared.texts) all = all && !text.refused;
  return all;
}
