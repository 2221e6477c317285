// Catchment sums of the caller's own columns (precipitation, land cover,
// population): over the union upstream in the one union pass, beside the
// lengths and areas, and routed down main links in one walk of the forest
// of main paths for every column. Beside each value the passes keep
// whether there was one, so that a sum no value reached stays missing
// rather than reading as 0.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "attributes/attribute_passes.h"
#include "attributes/forest.h"
#include "platform/platform.h"

namespace {

constexpr size_t kSlice = size_t{1} << 16;  // reaches a task of a pass over the reaches takes

// f(r) for every reach from 1 up, in slices on the threads.
template <class F>
void over_reaches(size_t slots, int workers, F &&f) {
  run_parallel(workers, (slots + kSlice - 1) / kSlice, [&](size_t k) {
    for (size_t r = std::max<size_t>(1, k * kSlice); r < std::min(slots, (k + 1) * kSlice); ++r) f(r);
  });
}

}  // namespace

void accumulated_totals(const NodeGraph &g, const PlacedLinks &placed, const UnionSums &sums, size_t columns,
                        int workers, NetworkAttributes &out) {
  const size_t slots = g.node_of.size();
  out.accumulated_total.assign(columns, {});
  if (columns == 0) return;
  // A vector is filled on one thread as it is made: the columns at once.
  run_parallel(workers, columns, [&](size_t c) {
    out.accumulated_total[c].resize(slots);
    out.accumulated_total[c][0] = NAN;  // no reach
  });
  // Each reach's values and whether any reached it, read once for all the
  // columns.
  run_parallel(workers, (slots + kSlice - 1) / kSlice, [&](size_t k) {
    std::vector<double> at(sums.width);
    for (size_t r = std::max<size_t>(1, k * kSlice); r < std::min(slots, (k + 1) * kSlice); ++r) {
      sums.extra_at(placed.place[g.node_of[r]], at.data());
      for (size_t c = 0; c < columns; ++c) out.accumulated_total[c][r] = at[2 * c + 1] > 0 ? at[2 * c] : NAN;
    }
  });
}

void accumulated_routed(const Forest &forest, const std::vector<const double *> &columns, int workers,
                        const CancelWatch &cancel, NetworkAttributes &out) {
  const size_t slots = forest.parent.size(), width = columns.size();
  out.accumulated_routed.assign(width, {});
  if (width == 0) return;
  run_parallel(workers, width, [&](size_t c) {
    out.accumulated_routed[c].resize(slots);
    out.accumulated_routed[c][0] = NAN;  // no reach
  });
  // Whether any value reached a reach: a sum of ones and zeros is above 0
  // where any one is, so a byte a column serves.
  auto reached = uninitialized_array<uint8_t>(slots * width);
  forest_up(forest, workers, cancel, [&](Reach x) {
    const uint32_t first = forest.begin[x], last = forest.begin[x + 1];
    for (size_t c = 0; c < width; ++c) {
      const double v = columns[c][x];
      const bool has = !std::isnan(v);
      std::vector<double> &routed = out.accumulated_routed[c];
      double sum = has ? v : 0.0;
      uint8_t any = has;
      for (uint32_t p = last; p-- > first;) {
        sum += routed[forest.child[p]];
        any |= reached[size_t{forest.child[p]} * width + c];
      }
      routed[x] = sum;
      reached[size_t{x} * width + c] = any;
    }
  });
  over_reaches(slots, workers, [&](size_t r) {
    for (size_t c = 0; c < width; ++c)
      if (reached[r * width + c] == 0) out.accumulated_routed[c][r] = NAN;
  });
}

void append_accumulated(const NetworkAttributes &a, Reach r, std::string &text) {
  char digits[40];
  for (size_t c = 0; c < a.accumulated_total.size(); ++c)
    for (const std::vector<double> *sums : {&a.accumulated_total[c], &a.accumulated_routed[c]}) {
      text += ',';
      const double v = (*sums)[r];
      if (!std::isnan(v)) text.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    }
}
