// Catchment sums of the caller's own columns (precipitation, land cover,
// population): over the union upstream by the union pass, and routed down
// main links by the forest of main paths. Beside each value the pass sums
// whether there was one, so that a sum no value reached stays missing
// rather than reading as 0.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "attributes/attribute_passes.h"

void accumulate_columns(const NodeGraph &g, const PlacedLinks &placed, const MainPaths &paths,
                        const std::vector<const double *> &columns, int workers, const CancelWatch &cancel,
                        NetworkAttributes &out) {
  const size_t slots = g.node_of.size();
  out.accumulated_total.assign(columns.size(), {});
  out.accumulated_routed.assign(columns.size(), {});
  if (columns.empty()) return;
  // Every pass over the reaches in slices on the threads: each reach's
  // value is its own, whatever the slices.
  constexpr size_t kSlice = size_t{1} << 16;
  auto over_reaches = [&](auto &&f) {
    run_parallel(workers, (slots + kSlice - 1) / kSlice, [&](size_t k) {
      for (size_t r = std::max<size_t>(1, k * kSlice); r < std::min(slots, (k + 1) * kSlice); ++r) f(r);
    });
  };
  Column<double> value(slots), present(slots), summed(slots);
  value[0] = present[0] = summed[0] = 0;  // no reach
  std::vector<double> routed_value, routed_present;
  UnionSums sums;
  for (size_t c = 0; c < columns.size(); ++c) {
    const double *column = columns[c];
    over_reaches([&](size_t r) {
      const bool has = !std::isnan(column[r]);
      value[r] = has ? column[r] : 0.0;
      present[r] = has ? 1.0 : 0.0;
      // Summed from 0, as a missing value adds 0: -0 counts as 0.
      summed[r] = value[r] + 0.0;
    });
    // The union pass carries a length and an area: here the value and its
    // presence; a loop's node sums all its reaches.
    NodeWeights own;
    own.length = summed.data();
    own.area = present.data();
    own.sum_loops(g);
    union_sums(g, placed, own, nullptr, workers, cancel, sums);
    std::vector<double> &total = out.accumulated_total[c];
    total.resize(slots);
    total[0] = NAN;
    over_reaches([&](size_t r) {
      const NodeWeight w = sums.at(placed.place[g.node_of[r]]);
      total[r] = w.area > 0 ? w.length : NAN;
    });
    sums = UnionSums{};
    routed_sums(paths.forest, value.data(), workers, cancel, routed_value);
    routed_sums(paths.forest, present.data(), workers, cancel, routed_present);
    std::vector<double> &routed = out.accumulated_routed[c];
    routed.resize(slots);
    routed[0] = NAN;
    over_reaches([&](size_t r) { routed[r] = routed_present[r] > 0 ? routed_value[r] : NAN; });
  }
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
