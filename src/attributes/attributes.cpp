// The attributes of a network: the graph, the passes in their order, and
// the numbering of the reaches by id and by hydroseq.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include "attributes/attribute_passes.h"
#include "attributes/attributes.h"
#include "attributes/word_sort.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point &mark) {
  const auto now = Clock::now();
  const double s = std::chrono::duration<double>(now - mark).count();
  mark = now;
  return s;
}

}  // namespace

// Whether a 709 or 714 link names reach r, whatever its other end (reach 0
// too): a reach that only links of other codes name is no reach of the
// river network, and has no row.
bool named_by_followed(const Network &net, Reach r) {
  for (const LinkRuns *runs : {&net.down, &net.up}) {
    if (runs->begin == nullptr) continue;
    for (uint32_t p = runs->begin[r]; p < runs->begin[r + 1]; ++p)
      if (runs->kind[p] != kOtherLink) return true;
  }
  return false;
}

namespace {

// A reach beside its id, left unset when made, for the sort.
struct Keyed {
  int64_t id;
  Reach reach;
  bool operator<(const Keyed &o) const { return id < o.id || (id == o.id && reach < o.reach); }
};

// The reaches by ascending id: sorted in slices on the threads, then
// merged a pair of slices at a time.
std::vector<Reach> reaches_by_id(const Network &net, int workers) {
  // The named reaches in dense order: counted in slices, then set in place.
  const size_t slots = net.slots, parts = (slots + (size_t{1} << 16) - 1) >> 16;
  std::vector<size_t> named(parts + 1, 0);
  run_parallel(workers, parts, [&](size_t k) {
    for (size_t r = std::max<size_t>(1, k << 16); r < std::min(slots, (k + 1) << 16); ++r)
      named[k + 1] += named_by_followed(net, static_cast<Reach>(r));
  });
  for (size_t k = 0; k < parts; ++k) named[k + 1] += named[k];
  std::vector<Reach> by_id(named[parts]);
  run_parallel(workers, parts, [&](size_t k) {
    size_t at = named[k];
    for (size_t r = std::max<size_t>(1, k << 16); r < std::min(slots, (k + 1) << 16); ++r)
      if (named_by_followed(net, static_cast<Reach>(r))) by_id[at++] = static_cast<Reach>(r);
  });
  // A table whose reaches first appear by ascending id is numbered in that
  // order already: looked at in slices, and then there is nothing to sort.
  const size_t n = by_id.size();
  std::vector<uint8_t> unsorted(parts, 0);
  run_parallel(workers, parts, [&](size_t k) {
    for (size_t i = std::max<size_t>(1, k << 16); i < std::min(n, (k + 1) << 16); ++i)
      if (net.ids[by_id[i - 1]] >= net.ids[by_id[i]]) {
        unsorted[k] = 1;
        break;
      }
  });
  if (std::find(unsorted.begin(), unsorted.end(), 1) == unsorted.end()) return by_id;
  // Ids within 2^32 of each other sort as words, the id's offset from the
  // least above the reach, by a radix sort on the threads.
  std::vector<int64_t> least_in(parts, INT64_MAX), most_in(parts, INT64_MIN);
  run_parallel(workers, parts, [&](size_t k) {
    for (size_t i = k << 16; i < std::min(n, (k + 1) << 16); ++i) {
      const int64_t id = net.ids[by_id[i]];
      least_in[k] = std::min(least_in[k], id), most_in[k] = std::max(most_in[k], id);
    }
  });
  const int64_t least = *std::min_element(least_in.begin(), least_in.end());
  const int64_t most = *std::max_element(most_in.begin(), most_in.end());
  if (static_cast<uint64_t>(most) - static_cast<uint64_t>(least) <= 0xFFFFFFFFu) {
    auto words = uninitialized_array<uint64_t>(n), spare = uninitialized_array<uint64_t>(n);
    run_parallel(workers, parts, [&](size_t k) {
      for (size_t i = k << 16; i < std::min(n, (k + 1) << 16); ++i)
        words[i] = (static_cast<uint64_t>(net.ids[by_id[i]]) - static_cast<uint64_t>(least)) << 32 | by_id[i];
    });
    sort_words(words, spare, n, 32, workers);
    run_parallel(workers, parts, [&](size_t k) {
      for (size_t i = k << 16; i < std::min(n, (k + 1) << 16); ++i) by_id[i] = static_cast<Reach>(words[i]);
    });
    return by_id;
  }
  auto keyed = uninitialized_array<Keyed>(n);
  run_parallel(workers, (n + (size_t{1} << 16) - 1) >> 16, [&](size_t k) {
    for (size_t i = k << 16; i < std::min(n, (k + 1) << 16); ++i) keyed[i] = {net.ids[by_id[i]], by_id[i]};
  });
  const size_t slices = std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(workers) * 2, n / 65536 + 1));
  std::vector<size_t> cut(slices + 1);
  for (size_t s = 0; s <= slices; ++s) cut[s] = n * s / slices;
  run_parallel(workers, slices, [&](size_t s) {
    std::sort(keyed.get() + cut[s], keyed.get() + cut[s + 1]);
  });
  // Pairs of sorted runs merged from one buffer into the other.
  auto other = uninitialized_array<Keyed>(slices > 1 ? n : 0);
  for (size_t width = 1; width < slices; width *= 2) {
    const size_t pairs = (slices + 2 * width - 1) / (2 * width);
    run_parallel(workers, pairs, [&](size_t p) {
      const size_t lo = p * 2 * width, mid = std::min(slices, lo + width), hi = std::min(slices, lo + 2 * width);
      const auto at = [&](size_t s) { return keyed.get() + cut[s]; };
      std::merge(at(lo), at(mid), at(mid), at(hi), other.get() + cut[lo]);
    });
    keyed.swap(other);
  }
  other.reset();
  run_parallel(workers, (n + (size_t{1} << 16) - 1) >> 16, [&](size_t k) {
    for (size_t i = k << 16; i < std::min(n, (k + 1) << 16); ++i) by_id[i] = keyed[i].reach;
  });
  return by_id;
}

constexpr size_t kSlice = size_t{1} << 16;  // reaches a task of a plain pass takes

// f(lo, hi) over slices of 0 .. n - 1 on the threads.
template <class F>
void for_slices(int workers, size_t n, F &&f) {
  run_parallel(workers, (n + kSlice - 1) / kSlice, [&](size_t k) { f(k * kSlice, std::min(n, (k + 1) * kSlice)); });
}

// hydroseq: 1.. in the order (level, id), a loop's reaches at the loop's
// level. `by_id` is cut into slices: each counts its reaches per level, and
// a reach's number is the reaches of lower levels, then those of its level
// in the slices before its own, then its place in its slice.
void number_by_level(const NodeGraph &g, const std::vector<Reach> &by_id, int workers, Column<uint32_t> &hydroseq) {
  const size_t levels = g.level_begin.size();  // one more than the levels: room for the prefix
  const size_t n = by_id.size();
  // Counts per slice and level: no more slices than keep them within two
  // a reach, since a network may be one long chain of levels.
  const size_t slices = std::max<size_t>(
      1, std::min({static_cast<size_t>(workers) * 4, n / kSlice + 1, 2 * n / levels}));
  std::vector<std::vector<int64_t>> before(slices, std::vector<int64_t>(levels, 0));
  auto slice_of = [&](size_t k, size_t &lo, size_t &hi) { lo = n * k / slices, hi = n * (k + 1) / slices; };
  // Without loops every reach is its own node: one read at random the less.
  const bool loops = !g.loops.empty();
  auto level_of = [&](Reach r) { return g.level[loops ? g.node_of[r] : r]; };
  run_parallel(workers, slices, [&](size_t k) {
    size_t lo, hi;
    slice_of(k, lo, hi);
    for (size_t i = lo; i < hi; ++i) ++before[k][level_of(by_id[i])];
  });
  // Counts become the numbers before each slice's first reach of a level.
  int64_t total = 0;
  for (size_t level = 0; level < levels; ++level)
    for (size_t k = 0; k < slices; ++k) {
      const int64_t here = before[k][level];
      before[k][level] = total;
      total += here;
    }
  // A reach that no followed link names keeps 0.
  hydroseq = Column<uint32_t>(g.node_of.size(), 0, workers);
  run_parallel(workers, slices, [&](size_t k) {
    size_t lo, hi;
    slice_of(k, lo, hi);
    std::vector<int64_t> &next = before[k];
    for (size_t i = lo; i < hi; ++i) hydroseq[by_id[i]] = static_cast<uint32_t>(++next[level_of(by_id[i])]);
  });
}

}  // namespace

void compute_attributes(const Network &net, const AttributeInputs &inputs, NetworkAttributes &out) {
  const int workers = workers_for(inputs.workers);
  const size_t slots = net.slots;
  out = NetworkAttributes{};
  if (slots == 0) return;  // no record: no reach
  auto mark = Clock::now();
  NodeGraph g;
  build_node_graph(net, workers, inputs.cancel, g);
  out.times.links = since(mark);
  order_nodes(g, workers, inputs.cancel);
  // Loops as ids, for the report; the graph found them already.
  out.loops.clear();
  for (const auto &loop : g.loops) {
    std::vector<int64_t> ids;
    for (Reach m : loop) ids.push_back(net.ids[m]);
    std::sort(ids.begin(), ids.end());
    out.loops.push_back(std::move(ids));
  }
  std::sort(out.loops.begin(), out.loops.end());
  PlacedLinks placed;
  place_links(g, workers, placed);
  // The passes below read the links up by place alone.
  g.up = {};
  out.times.order = since(mark);

  // A reach on no loop weighs its own; a loop adds its reaches in
  // ascending order, as one pass over the reaches would.
  NodeWeights own;
  own.length = inputs.length;
  own.area = inputs.area;
  own.columns = inputs.accumulate;  // every accumulated column in the same pass
  own.sum_loops(g);
  // A loop is minor only when every reach of it is; without loops every
  // reach is its own node, and its own minor flag serves.
  std::vector<uint8_t> minor_node;
  if (!g.loops.empty()) minor_node.assign(g.minor.begin(), g.minor.end());
  for (const auto &loop : g.loops)
    minor_node[loop.front()] = std::all_of(loop.begin(), loop.end(), [&](Reach m) { return g.minor[m] != 0; });
  UnionSums sums;
  StreamNumbers stream;
  union_sums(g, placed, own, g.loops.empty() ? g.minor.data() : minor_node.data(), workers, inputs.cancel, sums,
             &stream);
  minor_node = {};
  // The sums and the stream numbers are read by place from here on.
  g.down = {};
  g.order = {};
  placed.up_begin = {};
  placed.up_far = {};
  placed.down_count = {};
  accumulated_totals(g, placed, sums, inputs.accumulate.size(), workers, out);
  const bool areas = inputs.area != nullptr;
  // The columns' pages are first touched by the slices that fill them.
  out.arbolate_sum = Column<double>(slots);
  out.upstream_count = Column<uint32_t>(slots);
  out.total_area = Column<double>(areas ? slots : 0);
  out.arbolate_sum[0] = 0, out.upstream_count[0] = 0;
  if (areas) out.total_area[0] = 0;
  for_slices(workers, slots, [&](size_t lo, size_t hi) {
    for (size_t r = std::max<size_t>(lo, 1); r < hi; ++r) {
      const NodeWeight w = sums.at(placed.place[g.node_of[r]]);
      out.arbolate_sum[r] = w.length;
      out.upstream_count[r] = w.count;
      if (areas) out.total_area[r] = w.area;
    }
  });
  out.divergences = sums.divergences;
  out.open_carried = sums.carried;
  sums = UnionSums{};
  out.times.unions = since(mark);

  // The stream numbers came with the sums, by place.
  out.stream_order = Column<uint8_t>(slots);
  out.stream_calc = Column<uint8_t>(slots);
  out.stream_order[0] = out.stream_calc[0] = 0;
  for_slices(workers, slots, [&](size_t lo, size_t hi) {
    for (size_t r = std::max<size_t>(lo, 1); r < hi; ++r) {
      const uint32_t i = placed.place[g.node_of[r]];
      out.stream_order[r] = stream.order[i];
      out.stream_calc[r] = g.minor[r] ? 0 : stream.value[i];
    }
  });
  stream = {};
  // The main paths need only the choices down and the loops.
  placed = {};
  g.minor = {};
  out.times.stream = since(mark);

  // hydroseq: by links down to an outlet, then by id; a loop's reaches share
  // the loop's count. Numbered once the union pass has let its records go,
  // so that the reaches by id and hydroseq are not held beside them.
  stop_if_cancelled(inputs.cancel);
  out.by_id = reaches_by_id(net, workers);
  number_by_level(g, out.by_id, workers, out.hydroseq);
  g.level = {};
  out.times.number = since(mark);

  stop_if_cancelled(inputs.cancel);
  MainPaths paths;
  LevelPathChoice choice;
  choice.weight = inputs.weight;
  choice.given = inputs.given_weight;
  choice.name = inputs.name;
  main_paths(net, g, inputs.length, inputs.area, out.arbolate_sum, out.hydroseq.data(), choice, workers, inputs.cancel,
             paths);
  accumulated_routed(paths.forest, inputs.accumulate, workers, inputs.cancel, out);
  out.terminal = std::move(paths.terminal);
  out.pathlength = std::move(paths.pathlength);
  out.routed_area = std::move(paths.routed_area);
  out.levelpath = std::move(paths.levelpath);
  out.times.main = since(mark);
}
