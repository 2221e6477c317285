// The ordered blocks' writer: every text's blocks reach its writer whole and
// in order whatever the threads and buffers, a refusing writer stops only
// its own text, and what a format or a write throws reaches the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/ordered_blocks.h"

namespace {

// Block `k` of text `t`: a length that varies from block to block (some
// empty) and bytes that tell where they come from.
std::string block_text(size_t t, size_t k) {
  const size_t size = (k * 7 + t * 3) % 11 == 0 ? 0 : 1 + (k * 37 + t * 101) % 300;
  std::string text = "[" + std::to_string(t) + ":" + std::to_string(k) + "]";
  while (text.size() < size) text += static_cast<char>('a' + (k + text.size()) % 26);
  return size == 0 ? std::string() : text;
}

std::string whole_text(size_t t, size_t blocks) {
  std::string text;
  for (size_t k = 0; k < blocks; ++k) text += block_text(t, k);
  return text;
}

// Texts of the given block counts, each kept whole in `kept`; text
// `refuse` refuses its `refuse_at`th block (from 1), text `throw_in`
// throws from its format (or its write) at block `throw_at`. Positioned,
// the blocks go to their places in `kept`, sized for the whole text first.
struct Texts {
  std::vector<std::string> kept;
  std::vector<BlockStream> streams;
  std::atomic<bool> overlapped{false};  // two writes of one text at once

  Texts(const std::vector<size_t> &blocks, size_t refuse = SIZE_MAX, size_t refuse_at = 0,
        size_t throw_in = SIZE_MAX, size_t throw_at = 0, bool throw_on_write = false, bool positioned = false)
      : kept(blocks.size()), writes_(blocks.size()) {
    for (size_t t = 0; t < blocks.size(); ++t) {
      if (positioned) kept[t].assign(whole_text(t, blocks[t]).size(), '.');
      BlockStream s;
      s.blocks = blocks[t];
      s.most_bytes = 320;
      s.format = [=](char *at, size_t k) {
        if (t == throw_in && !throw_on_write && k == throw_at) throw std::runtime_error("format");
        const std::string text = block_text(t, k);
        std::memcpy(at, text.data(), text.size());
        return at + text.size();
      };
      s.write = [=, this](const char *bytes, size_t size) {
        if (in_write_of_[t].fetch_add(1) != 0) overlapped = true;
        const size_t k = writes_[t].fetch_add(1);
        bool taken = true;
        if (t == throw_in && throw_on_write && k == throw_at) {
          in_write_of_[t].fetch_sub(1);
          throw std::logic_error("write");
        }
        if (t == refuse && k + 1 >= refuse_at) taken = false;
        else kept[t].append(bytes, size);
        in_write_of_[t].fetch_sub(1);
        return taken;
      };
      if (positioned) {
        s.write_at = [=, this](const char *bytes, size_t size, uint64_t offset) {
          const size_t k = writes_[t].fetch_add(1);
          if (t == throw_in && throw_on_write && k == throw_at) throw std::logic_error("write");
          if (t == refuse && k + 1 >= refuse_at) return false;
          if (offset + size > kept[t].size()) {
            overlapped = true;
            return true;
          }
          std::memcpy(kept[t].data() + offset, bytes, size);
          return true;
        };
        s.write = nullptr;
      }
      streams.push_back(std::move(s));
    }
  }

 private:
  std::vector<std::atomic<size_t>> writes_;
  std::atomic<int> in_write_of_[4] = {};
};

const std::vector<size_t> kLayouts[] = {{1}, {0}, {500}, {500, 37, 0, 1200}, {3, 999}};

}  // namespace

TEST(OrderedBlocks, EveryTextIsWholeAndInOrderOnAnyThreadsAndBuffers) {
  for (const std::vector<size_t> &blocks : kLayouts)
    for (int threads : {1, 2, 3, 8})
      for (size_t buffers : {1, 2, 5, 40}) {
        Texts texts(blocks);
        EXPECT_TRUE(write_ordered_blocks(texts.streams, threads, buffers));
        EXPECT_FALSE(texts.overlapped);
        for (size_t t = 0; t < blocks.size(); ++t)
          EXPECT_EQ(texts.kept[t], whole_text(t, blocks[t]))
              << "text " << t << " of " << blocks.size() << ", " << threads << " threads, " << buffers << " buffers";
      }
}

TEST(OrderedBlocks, ARefusingWriterStopsItsOwnTextAlone) {
  for (int threads : {1, 2, 8})
    for (size_t buffers : {1, 3, 40}) {
      Texts texts({400, 300, 250}, 1, 5);
      EXPECT_FALSE(write_ordered_blocks(texts.streams, threads, buffers));
      // The refused block and every one after it are not taken.
      EXPECT_EQ(texts.kept[1], whole_text(1, 4)) << threads << " threads, " << buffers << " buffers";
      EXPECT_EQ(texts.kept[0], whole_text(0, 400)) << threads << " threads, " << buffers << " buffers";
      EXPECT_EQ(texts.kept[2], whole_text(2, 250)) << threads << " threads, " << buffers << " buffers";
    }
}

// What a format or a write throws comes out of the call once every thread
// has left; what was written before is the text's beginning.
TEST(OrderedBlocks, WhatAFormatOrAWriteThrowsReachesTheCaller) {
  for (int threads : {1, 2, 8})
    for (size_t buffers : {1, 4, 40}) {
      Texts formats({300, 300}, SIZE_MAX, 0, 1, 120, false);
      EXPECT_THROW(write_ordered_blocks(formats.streams, threads, buffers), std::runtime_error);
      Texts writes({300, 300}, SIZE_MAX, 0, 0, 77, true);
      EXPECT_THROW(write_ordered_blocks(writes.streams, threads, buffers), std::logic_error);
      for (const Texts *texts : {&formats, &writes})
        for (size_t t = 0; t < 2; ++t) {
          EXPECT_FALSE(texts->overlapped);
          const std::string whole = whole_text(t, 300);
          EXPECT_EQ(texts->kept[t], whole.substr(0, texts->kept[t].size()));
        }
      EXPECT_LT(formats.kept[1].size(), whole_text(1, 120).size() + 1);
      EXPECT_LT(writes.kept[0].size(), whole_text(0, 77).size() + 1);
    }
}

// Placed blocks land where the ordered ones would have gone, from several
// threads at once; a refusal or a throw reaches the caller as in order.
TEST(OrderedBlocks, PositionedBlocksMakeTheSameTexts) {
  for (const std::vector<size_t> &blocks : kLayouts)
    for (int threads : {1, 2, 3, 8})
      for (size_t buffers : {1, 2, 5, 40}) {
        Texts texts(blocks, SIZE_MAX, 0, SIZE_MAX, 0, false, true);
        EXPECT_TRUE(write_ordered_blocks(texts.streams, threads, buffers));
        EXPECT_FALSE(texts.overlapped);
        for (size_t t = 0; t < blocks.size(); ++t)
          EXPECT_EQ(texts.kept[t], whole_text(t, blocks[t]))
              << "text " << t << " of " << blocks.size() << ", " << threads << " threads, " << buffers << " buffers";
      }
  for (int threads : {1, 2, 8}) {
    Texts refusing({400, 300}, 1, 5, SIZE_MAX, 0, false, true);
    EXPECT_FALSE(write_ordered_blocks(refusing.streams, threads, 4));
    EXPECT_EQ(refusing.kept[0], whole_text(0, 400)) << threads << " threads";
    Texts formats({300, 300}, SIZE_MAX, 0, 1, 120, false, true);
    EXPECT_THROW(write_ordered_blocks(formats.streams, threads, 4), std::runtime_error);
    Texts writes({300, 300}, SIZE_MAX, 0, 0, 77, true, true);
    EXPECT_THROW(write_ordered_blocks(writes.streams, threads, 4), std::logic_error);
  }
}
