// The attribute graph: followed links once each, the main-path choice and
// the minor branches, then one topological pass from the outlets up. Where
// the pass leaves reaches unplaced there are loops: their strongly
// connected groups are found among those reaches alone, each is taken as
// one node, and the pass runs again over the nodes.
#include <algorithm>
#include <atomic>
#include <utility>

#include "attributes/attribute_graph.h"
#include "attributes/running_sums.h"
#include "attributes/shared_walk.h"
#include "base/bits.h"
#include "platform/platform.h"

namespace {

constexpr size_t kChunk = size_t{1} << 15;  // reaches a task takes

// The followed links of `r` in `runs` (the network's links down or up),
// each far end once (a main-kind link wins over a branch link to the same
// reach), ascending by far end. Reach 0 is at neither end: its own runs
// are empty, and a link to it is passed over.
void followed(const LinkRuns &runs, Reach r, std::vector<std::pair<Reach, uint8_t>> &out) {
  out.clear();
  if (runs.begin == nullptr) return;
  for (uint32_t p = runs.begin[r]; p < runs.begin[r + 1]; ++p) {
    const Reach far = runs.far[p];
    if (runs.kind[p] == kOtherLink || far == 0 || far == r) continue;
    out.push_back({far, runs.kind[p]});
  }
  if (out.size() < 2) return;
  // Main kind (1) sorts before branch (2), so the first of each far end is kept.
  std::sort(out.begin(), out.end());
  size_t kept = 0;
  for (size_t i = 0; i < out.size(); ++i)
    if (kept == 0 || out[kept - 1].first != out[i].first) out[kept++] = out[i];
  out.resize(kept);
}

// The up rows as the down rows turned around, on the threads: counted and
// filled with atomic steps, then each row of two or more sorted, so that
// every row is ascending whatever the threads.
void turn_around(const NodeLinks &down, size_t slots, int workers, NodeLinks &up) {
  const size_t tasks = (slots + kChunk - 1) / kChunk;
  up.begin = Column<uint32_t>(slots + 1, 0, workers);
  run_parallel(workers, tasks, [&](size_t t) {
    for (size_t x = t * kChunk; x < std::min(slots, (t + 1) * kChunk); ++x)
      for (uint32_t p = down.begin[x]; p < down.begin[x + 1]; ++p)
        std::atomic_ref<uint32_t>(up.begin[down.far[p] + 1]).fetch_add(1, std::memory_order_relaxed);
  });
  running_sums(up.begin.data(), slots, workers);
  up.far = Column<Reach>(down.far.size());
  Column<uint32_t> at(slots);
  run_parallel(workers, tasks, [&](size_t t) {
    std::copy(up.begin.begin() + t * kChunk, up.begin.begin() + std::min(slots, (t + 1) * kChunk), at.begin() + t * kChunk);
  });
  run_parallel(workers, tasks, [&](size_t t) {
    for (size_t x = t * kChunk; x < std::min(slots, (t + 1) * kChunk); ++x)
      for (uint32_t p = down.begin[x]; p < down.begin[x + 1]; ++p)
        up.far[std::atomic_ref<uint32_t>(at[down.far[p]]).fetch_add(1, std::memory_order_relaxed)] = static_cast<Reach>(x);
  });
  run_parallel(workers, tasks, [&](size_t t) {
    for (size_t x = t * kChunk; x < std::min(slots, (t + 1) * kChunk); ++x)
      if (up.begin[x + 1] - up.begin[x] > 1) std::sort(up.far.begin() + up.begin[x], up.far.begin() + up.begin[x + 1]);
  });
}

constexpr uint32_t kUnplaced = 0xFFFFFFFFu;
constexpr uint32_t kSingleDown = 0x80000000u;  // in rem: the node has one link down
constexpr size_t kPiece = size_t{1} << 12;  // nodes of a level a task takes

// Places the nodes from the outlets up: a node's level is one above the
// highest node below it, found once every node below it is, by the thread
// that placed the last of them (so the threads climb the rivers side by
// side, however thin the levels are). Then the nodes by level, each level
// by ascending node, counted in slices. Returns the nodes left unplaced,
// those with rem above 0: the loops and what lies above them.
size_t place_nodes(const NodeGraph &g, const Column<uint8_t> &is_node, int workers, const CancelWatch &cancel,
                   Column<uint32_t> &rem, Column<uint32_t> &level, Column<Reach> &order,
                   std::vector<size_t> &level_begin) {
  const size_t slots = is_node.size();
  const size_t tasks = (slots + kPiece - 1) / kPiece;
  rem = Column<uint32_t>(slots);
  level = Column<uint32_t>(slots);
  std::vector<size_t> nodes_in(tasks, 0);
  run_parallel(workers, tasks, [&](size_t t) {
    for (size_t x = t * kPiece; x < std::min(slots, (t + 1) * kPiece); ++x) {
      // A node with one link down is marked, so that the node below it,
      // placing the last node below it, knows its level without reading.
      const uint32_t down = g.down.count(static_cast<Reach>(x));
      rem[x] = down == 1 ? kSingleDown | 1 : down;
      level[x] = kUnplaced;
      nodes_in[t] += is_node[x];
    }
  });
  // The threads share the climb: a great basin has one outlet.
  using Entry = std::pair<Reach, uint32_t>;  // a node, and its level where known
  shared_walk<Entry>(
      workers, cancel, tasks,
      [&](size_t t, std::vector<Entry> &ready) {
        for (size_t start = std::min(slots, (t + 1) * kPiece); start-- > t * kPiece;)
          if (is_node[start] && g.down.count(static_cast<Reach>(start)) == 0) ready.push_back({static_cast<Reach>(start), 0});
      },
      [&](const Entry &e, std::vector<Entry> &ready) {
        const auto [x, known] = e;
        uint32_t k = known;
        if (k == kUnplaced) {
          k = 0;
          for (uint32_t p = g.down.begin[x]; p < g.down.begin[x + 1]; ++p) k = std::max(k, level[g.down.far[p]] + 1);
        } else if (rem[x] != 0) {
          rem[x] = 0;  // the mark off: every link down is placed
        }
        // The nodes above are asked for before the atomic steps, which let
        // no later read start before them: their misses then overlap, and
        // the next steps find these lines on their way.
        for (uint32_t q = g.up.begin[x]; q < g.up.begin[x + 1]; ++q) {
          const Reach u = g.up.far[q];
          prefetch_for_write(&rem[u]);
          prefetch_for_write(&level[u]);
          prefetch(&g.up.begin[u]);
          prefetch(&g.down.begin[u]);
        }
        level[x] = k;
        // The release publishes the level; the last one's acquire sees
        // every level below.
        for (uint32_t q = g.up.begin[x]; q < g.up.begin[x + 1]; ++q) {
          const Reach u = g.up.far[q];
          const uint32_t was = std::atomic_ref<uint32_t>(rem[u]).fetch_sub(1, std::memory_order_acq_rel);
          if (was == (kSingleDown | 1)) ready.push_back({u, k + 1});
          else if (was == 1) ready.push_back({u, kUnplaced});
        }
      });
  // What the loops leave unplaced keeps its mark: rem stays above 0 there.
  // The nodes placed and the highest level, counted in slices.
  std::vector<size_t> placed_in(tasks, 0);
  std::vector<uint32_t> top_in(tasks, 0);
  run_parallel(workers, tasks, [&](size_t t) {
    for (size_t x = t * kPiece; x < std::min(slots, (t + 1) * kPiece); ++x)
      if (level[x] != kUnplaced) ++placed_in[t], top_in[t] = std::max(top_in[t], level[x]);
  });
  size_t nodes = 0, placed = 0;
  uint32_t top = 0;
  for (size_t t = 0; t < tasks; ++t) nodes += nodes_in[t], placed += placed_in[t], top = std::max(top, top_in[t]);
  const size_t levels = placed == 0 ? 0 : size_t{top} + 1;
  // Counts per slice and level: no more slices than keep them within two
  // a reach, since a network may be one long chain of levels.
  const size_t slices = std::max<size_t>(
      1, std::min({static_cast<size_t>(workers) * 4, slots / kPiece + 1, 2 * slots / std::max<size_t>(1, levels)}));
  auto slice_of = [&](size_t k, size_t &lo, size_t &hi) { lo = slots * k / slices, hi = slots * (k + 1) / slices; };
  std::vector<std::vector<size_t>> at(slices, std::vector<size_t>(levels, 0));
  run_parallel(workers, slices, [&](size_t k) {
    size_t lo, hi;
    slice_of(k, lo, hi);
    for (size_t x = lo; x < hi; ++x)
      if (level[x] != kUnplaced) ++at[k][level[x]];
  });
  level_begin.assign(levels + 1, 0);
  size_t total = 0;
  for (size_t l = 0; l < levels; ++l) {
    level_begin[l] = total;
    for (size_t k = 0; k < slices; ++k) {
      const size_t here = at[k][l];
      at[k][l] = total;
      total += here;
    }
  }
  level_begin[levels] = total;
  order = Column<Reach>(total);
  run_parallel(workers, slices, [&](size_t k) {
    size_t lo, hi;
    slice_of(k, lo, hi);
    for (size_t x = lo; x < hi; ++x)
      if (level[x] != kUnplaced) order[at[k][level[x]]++] = static_cast<Reach>(x);
      else level[x] = 0;
  });
  return nodes - placed;
}

// The strongly connected groups of two or more among the unplaced reaches
// (rem > 0), over the down links between them: Tarjan's search with its
// own stack, so that a long loop needs no deep call stack.
void find_loops(const NodeGraph &g, const Column<uint32_t> &rem, std::vector<std::vector<Reach>> &loops) {
  const size_t slots = rem.size();
  constexpr uint32_t kUnseen = 0xFFFFFFFFu;
  std::vector<uint32_t> index(slots, kUnseen), low(slots, 0);
  std::vector<uint8_t> on_stack(slots, 0);
  std::vector<Reach> stack;
  std::vector<std::pair<Reach, uint32_t>> walk;  // reach and the next link to look at
  uint32_t next = 0;
  for (size_t start = 1; start < slots; ++start) {
    if (rem[start] == 0 || index[start] != kUnseen) continue;
    walk.push_back({static_cast<Reach>(start), g.down.begin[start]});
    index[start] = low[start] = next++;
    stack.push_back(static_cast<Reach>(start));
    on_stack[start] = 1;
    while (!walk.empty()) {
      auto &[x, p] = walk.back();
      if (p < g.down.begin[x + 1]) {
        const Reach s = g.down.far[p++];
        if (rem[s] == 0) continue;
        if (index[s] == kUnseen) {
          index[s] = low[s] = next++;
          stack.push_back(s);
          on_stack[s] = 1;
          walk.push_back({s, g.down.begin[s]});
        } else if (on_stack[s]) {
          low[x] = std::min(low[x], index[s]);
        }
        continue;
      }
      const Reach done = x;
      walk.pop_back();
      if (!walk.empty()) low[walk.back().first] = std::min(low[walk.back().first], low[done]);
      if (low[done] != index[done]) continue;
      std::vector<Reach> group;
      Reach m;
      do {
        m = stack.back();
        stack.pop_back();
        on_stack[m] = 0;
        group.push_back(m);
      } while (m != done);
      if (group.size() < 2) continue;
      std::sort(group.begin(), group.end());
      loops.push_back(std::move(group));
    }
  }
}

// The down rows again with each loop as its first reach: links inside a
// loop dropped, each pair of nodes once.
void merge_loops(NodeGraph &g, size_t slots, int workers) {
  std::vector<uint32_t> loop_of(slots, 0xFFFFFFFFu);
  for (size_t i = 0; i < g.loops.size(); ++i)
    for (Reach m : g.loops[i]) {
      loop_of[m] = static_cast<uint32_t>(i);
      g.node_of[m] = g.loops[i].front();
    }
  NodeLinks down;
  down.begin = Column<uint32_t>(slots + 1, 0, workers);
  std::vector<Reach> far, row;
  for (size_t x = 0; x < slots; ++x) {
    row.clear();
    auto add_links_of = [&](Reach r) {
      for (uint32_t p = g.down.begin[r]; p < g.down.begin[r + 1]; ++p)
        if (g.node_of[g.down.far[p]] != x) row.push_back(g.node_of[g.down.far[p]]);
    };
    if (loop_of[x] == 0xFFFFFFFFu) {
      add_links_of(static_cast<Reach>(x));
    } else if (g.loops[loop_of[x]].front() == x) {
      for (Reach m : g.loops[loop_of[x]]) add_links_of(m);
    }
    std::sort(row.begin(), row.end());
    row.erase(std::unique(row.begin(), row.end()), row.end());
    far.insert(far.end(), row.begin(), row.end());
    down.begin[x + 1] = static_cast<uint32_t>(far.size());
  }
  down.far = Column<Reach>(far.size());
  std::copy(far.begin(), far.end(), down.far.begin());
  g.down = std::move(down);
  turn_around(g.down, slots, workers, g.up);
}

}  // namespace

void build_node_graph(const Network &net, int workers, const CancelWatch &cancel, NodeGraph &g) {
  const size_t slots = net.slots;
  const size_t tasks = (slots + kChunk - 1) / kChunk;
  g.node_of = Column<Reach>(slots);
  run_parallel(workers, tasks, [&](size_t t) {
    for (size_t r = t * kChunk; r < std::min(slots, (t + 1) * kChunk); ++r) g.node_of[r] = static_cast<Reach>(r);
  });
  g.minor = Column<uint8_t>(slots, 0, workers);
  g.main_down = Column<Reach>(slots);  // every reach's set below
  // The rows up come from the network's own runs up, which hold the same
  // links: read in order there, rather than the rows down turned around
  // by atomic steps at random places.
  // Up first, so that the rows down are the ones at hand after each reach.
  NodeLinks *const rows[2] = {&g.up, &g.down};
  const LinkRuns *const runs[2] = {&net.up, &net.down};
  for (NodeLinks *links : rows) {
    links->begin = Column<uint32_t>(slots + 1);
    links->begin[0] = 0;
  }

  // Counts and main-path choices first, then the rows in place.
  run_parallel(workers, tasks, [&](size_t t) {
    stop_if_cancelled(cancel);
    std::vector<std::pair<Reach, uint8_t>> links;
    for (size_t r = t * kChunk; r < std::min(slots, (t + 1) * kChunk); ++r) {
      followed(net.up, static_cast<Reach>(r), links);
      g.up.begin[r + 1] = static_cast<uint32_t>(links.size());
      followed(net.down, static_cast<Reach>(r), links);
      g.down.begin[r + 1] = static_cast<uint32_t>(links.size());
      // The main path goes down the main-kind link to the smallest id, or
      // where a reach has none, down its branch link to the smallest id,
      // so that it always ends at an outlet.
      Reach main = kNoReach, branch = kNoReach;
      for (const auto &[far, kind] : links) {
        Reach &pick = kind == kMainLink ? main : branch;
        if (pick == kNoReach || net.ids[far] < net.ids[pick]) pick = far;
      }
      g.main_down[r] = main != kNoReach ? main : branch;
    }
  });
  for (NodeLinks *links : rows) {
    running_sums(links->begin.data(), slots, workers);
    links->far = Column<Reach>(links->begin[slots]);
  }
  run_parallel(workers, tasks, [&](size_t t) {
    stop_if_cancelled(cancel);
    std::vector<std::pair<Reach, uint8_t>> links;
    for (size_t r = t * kChunk; r < std::min(slots, (t + 1) * kChunk); ++r) {
      for (size_t way = 0; way < 2; ++way) {
        followed(*runs[way], static_cast<Reach>(r), links);
        uint32_t at = rows[way]->begin[r];
        for (const auto &[far, kind] : links) rows[way]->far[at++] = far;
      }
      // Every link down but the main-path choice enters a minor branch.
      for (const auto &[far, kind] : links)  // the rows down, the last way
        if (far != g.main_down[r]) std::atomic_ref<uint8_t>(g.minor[far]).store(1, std::memory_order_relaxed);
    }
  });
}

void order_nodes(NodeGraph &g, int workers, const CancelWatch &cancel) {
  const size_t slots = g.node_of.size();
  Column<uint8_t> is_node(slots, 1, workers);
  is_node[0] = 0;
  Column<uint32_t> rem;
  if (place_nodes(g, is_node, workers, cancel, rem, g.level, g.order, g.level_begin) == 0) return;
  stop_if_cancelled(cancel);
  find_loops(g, rem, g.loops);
  std::sort(g.loops.begin(), g.loops.end(),
            [&](const std::vector<Reach> &a, const std::vector<Reach> &b) { return a.front() < b.front(); });
  merge_loops(g, slots, workers);
  for (const auto &loop : g.loops)
    for (size_t i = 1; i < loop.size(); ++i) is_node[loop[i]] = 0;
  place_nodes(g, is_node, workers, cancel, rem, g.level, g.order, g.level_begin);
}

void place_links(const NodeGraph &g, int workers, PlacedLinks &out) {
  const size_t n = g.order.size();
  const size_t tasks = (n + kPiece * 16 - 1) / (kPiece * 16);
  auto range = [&](size_t t, size_t &lo, size_t &hi) { lo = t * kPiece * 16, hi = std::min(n, (t + 1) * kPiece * 16); };
  out.place = Column<uint32_t>(g.node_of.size(), 0, workers);
  out.up_begin = Column<uint32_t>(n + 1);
  out.up_begin[0] = 0;
  out.down_count = Column<uint32_t>(n);
  run_parallel(workers, tasks, [&](size_t t) {
    size_t lo, hi;
    range(t, lo, hi);
    for (size_t i = lo; i < hi; ++i) {
      const Reach x = g.order[i];
      out.place[x] = static_cast<uint32_t>(i);
      out.up_begin[i + 1] = g.up.count(x);
      out.down_count[i] = g.down.count(x);
    }
  });
  running_sums(out.up_begin.data(), n, workers);
  out.up_far = Column<uint32_t>(out.up_begin[n]);
  run_parallel(workers, tasks, [&](size_t t) {
    size_t lo, hi;
    range(t, lo, hi);
    for (size_t i = lo; i < hi; ++i) {
      const Reach x = g.order[i];
      uint32_t at = out.up_begin[i];
      for (uint32_t p = g.up.begin[x]; p < g.up.begin[x + 1]; ++p) out.up_far[at++] = out.place[g.up.far[p]];
    }
  });
}
