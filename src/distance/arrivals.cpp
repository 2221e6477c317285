// The reaches that one followed link alone arrives at, found for every
// reach of the network at once.
#include <algorithm>

#include "distance/distance.h"
#include "distance/followed_links.h"

namespace {

// 64 reaches a word, so that no two pieces write one word.
constexpr size_t kWordsPerPiece = size_t{1} << 10;

void mark_single_arrivals(const LinkRuns &back, uint32_t slots, int workers, std::vector<uint64_t> &bits) {
  bits.assign(slots / 64 + 1, 0);
  const size_t pieces = (bits.size() + kWordsPerPiece - 1) / kWordsPerPiece;
  run_parallel(workers, pieces, [&](size_t p) {
    const size_t end = std::min(bits.size(), (p + 1) * kWordsPerPiece);
    for (size_t w = p * kWordsPerPiece; w < end; ++w) {
      uint64_t word = 0;
      for (uint32_t b = 0; b < 64; ++b) {
        const uint64_t r = w * 64 + b;
        if (r >= slots) break;
        uint32_t links = 0;
        for_each_followed(back, static_cast<Reach>(r), [&](Reach) { ++links; });
        if (links == 1) word |= uint64_t{1} << b;
      }
      bits[w] = word;
    }
  });
}

}  // namespace

void build_arrival_bits(const Network &net, int workers, ArrivalBits &bits) {
  bits = ArrivalBits();
  const bool down = net.down.heads != nullptr || net.down.begin != nullptr;
  const bool up = net.up.heads != nullptr || net.up.begin != nullptr;
  if (!down || !up) return;
  // Walking up, a reach is arrived at by the links of its run down.
  mark_single_arrivals(net.down, net.slots, workers, bits.up);
  mark_single_arrivals(net.up, net.slots, workers, bits.down);
}
