// One writer of texts made in blocks: the blocks are formatted on the
// threads into a few buffers used again and again, and each text's blocks
// are handed to its writer in order while the blocks after them format.
#ifndef MARVOT_OUTPUT_ORDERED_BLOCKS_H_
#define MARVOT_OUTPUT_ORDERED_BLOCKS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// A text of `blocks` blocks, each formatted on its own.
struct BlockStream {
  size_t blocks = 0;
  size_t most_bytes = 0;  // the most bytes one block can take
  // Formats block `k` at `at`, which has room for most_bytes, and returns
  // the end of what it wrote. May throw.
  std::function<char *(char *at, size_t k)> format;
  // Takes the next block's bytes: called with the blocks in order, one call
  // at a time. False refuses them, and the text's later blocks are then
  // neither formatted nor given. May throw.
  std::function<bool(const char *bytes, size_t size)> write;
  // When set, takes the blocks instead of `write`, each at its `offset` in
  // the text: called for a block once every block before it is formatted,
  // from several threads at once. False refuses, as `write`. May throw.
  std::function<bool(const char *bytes, size_t size, uint64_t offset)> write_at;
};

// Formats the blocks of every text on up to `threads` threads into
// `buffers` buffers (1 at least), the texts' blocks taken interleaved by
// their place in their text, and gives each text's blocks to its write in
// order (or at their places, with write_at); two texts' writes may run at
// once. Returns false when a write
// refused. When a format or a write throws, every thread stops at its next
// step and the first exception is thrown again once all have left. The
// bytes given do not depend on `threads` or `buffers`. Throws
// std::bad_alloc.
bool write_ordered_blocks(const std::vector<BlockStream> &texts, int threads, size_t buffers);

#endif  // MARVOT_OUTPUT_ORDERED_BLOCKS_H_
