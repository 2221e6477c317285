// The walks: one row each, in the order a call runs them. Every parser of
// walk codes, the program library's walk bits, the bits of NAVIGATION
// ERROR and the parts of the network a call builds come from this table.
#ifndef MARVOT_BASE_WALKS_H_
#define MARVOT_BASE_WALKS_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

// A set of walks, one bit each (the bits of marvot.h's MARVOT_N01 ...).
using WalkSet = uint32_t;

struct WalkKind {
  std::string_view code;  // the check code that selects it: "N01"
  WalkSet bit;            // its bit in a WalkSet and among the walks that erred
  bool reads_down;        // follows the links by from_id
  bool reads_up;          // follows the links by to_id
  bool mainstems;         // follows each reach's one chosen link
};

inline constexpr WalkKind kWalks[] = {
    {"N01", 1, true, false, true},    // downstream on the main path
    {"N02", 2, false, true, true},    // upstream on the main path
    {"N03", 4, false, true, false},   // upstream with every tributary
    {"N04", 8, true, false, false},   // downstream with every divergence
};
constexpr size_t kWalkCount = std::size(kWalks);

constexpr WalkSet all_walks() {
  WalkSet all = 0;
  for (const WalkKind &w : kWalks) all |= w.bit;
  return all;
}
constexpr WalkSet kAllWalks = all_walks();

// The walks whose codes occur anywhere in `text`, as a request's checks
// field names them: any order, other text ignored.
constexpr WalkSet walks_named_in(std::string_view text) {
  WalkSet walks = 0;
  for (const WalkKind &w : kWalks)
    if (text.find(w.code) != std::string_view::npos) walks |= w.bit;
  return walks;
}

// The walk whose code stands at the start of `text`, or nullptr.
constexpr const WalkKind *walk_at(std::string_view text) {
  for (const WalkKind &w : kWalks)
    if (text.substr(0, w.code.size()) == w.code) return &w;
  return nullptr;
}

#endif  // MARVOT_BASE_WALKS_H_
