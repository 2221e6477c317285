// The attribute graph: followed links once each, the main-path choice and
// the minor branches, then one topological pass from the outlets up. Where
// the pass leaves reaches unplaced there are loops: their strongly
// connected groups are found among those reaches alone, each is taken as
// one node, and the pass runs again over the nodes.
#include <algorithm>
#include <atomic>
#include <utility>

#include "attributes/attribute_graph.h"
#include "platform/platform.h"

namespace {

constexpr size_t kChunk = size_t{1} << 15;  // reaches a task takes

// The followed links out of `r`, each far end once (a main-kind link wins
// over a branch link to the same reach), ascending by far end.
void followed_down(const Network &net, Reach r, std::vector<std::pair<Reach, uint8_t>> &out) {
  out.clear();
  const LinkRuns &runs = net.down;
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

// The up rows as the down rows turned around, each row ascending.
void turn_around(const NodeLinks &down, size_t slots, NodeLinks &up) {
  up.begin.assign(slots + 1, 0);
  for (Reach s : down.far) ++up.begin[s + 1];
  for (size_t i = 0; i < slots; ++i) up.begin[i + 1] += up.begin[i];
  up.far.resize(down.far.size());
  std::vector<uint32_t> at(up.begin.begin(), up.begin.end() - 1);
  for (size_t x = 0; x < slots; ++x)
    for (uint32_t p = down.begin[x]; p < down.begin[x + 1]; ++p) up.far[at[down.far[p]]++] = static_cast<Reach>(x);
}

constexpr uint32_t kUnplaced = 0xFFFFFFFFu;
constexpr size_t kPiece = size_t{1} << 12;  // nodes of a level a task takes

// Peels outlets a level at a time: a node is placed, one level above the
// highest node below it, once every node below it is. Each level is taken
// in pieces on the threads, twice: first every link up counts off one of
// the node above's links down, then each node above whose links down are
// all placed is put in the next level by its first link down into this
// level, so that the next level's order is fixed by the graph alone. A
// level of one piece is taken in one pass, its nodes in order.
// Returns the nodes left unplaced, those with rem above 0.
size_t place_nodes(const NodeGraph &g, const std::vector<uint8_t> &is_node, int workers, const CancelWatch &cancel,
                   std::vector<uint32_t> &rem,
                   std::vector<uint32_t> &level, std::vector<Reach> &order, std::vector<size_t> &level_begin) {
  const size_t slots = is_node.size();
  rem.resize(slots);
  level.assign(slots, kUnplaced);
  order.clear();
  level_begin.assign(1, 0);
  const size_t tasks = (slots + kPiece * 8 - 1) / (kPiece * 8);
  std::vector<std::vector<Reach>> found(std::max(tasks, (slots + kPiece - 1) / kPiece));
  std::vector<size_t> nodes_in(tasks, 0);
  run_parallel(workers, tasks, [&](size_t t) {
    for (size_t x = t * kPiece * 8; x < std::min(slots, (t + 1) * kPiece * 8); ++x) {
      rem[x] = g.down.count(static_cast<Reach>(x));
      if (!is_node[x]) continue;
      ++nodes_in[t];
      if (rem[x] == 0) {
        level[x] = 0;
        found[t].push_back(static_cast<Reach>(x));
      }
    }
  });
  size_t nodes = 0;
  for (size_t t = 0; t < tasks; ++t) {
    nodes += nodes_in[t];
    order.insert(order.end(), found[t].begin(), found[t].end());
    found[t].clear();
  }
  for (uint32_t k = 0; order.size() > level_begin.back(); ++k) {
    if (k % 64 == 0) stop_if_cancelled(cancel);
    const size_t lo = level_begin.back(), hi = order.size();
    level_begin.push_back(hi);
    const size_t pieces = (hi - lo + kPiece - 1) / kPiece;
    if (pieces == 1) {  // a thin level: in one pass, in its order
      for (size_t i = lo; i < hi; ++i) {
        const Reach x = order[i];
        for (uint32_t q = g.up.begin[x]; q < g.up.begin[x + 1]; ++q) {
          const Reach u = g.up.far[q];
          if (--rem[u] == 0) {
            level[u] = k + 1;
            order.push_back(u);
          }
        }
      }
      continue;
    }
    run_parallel(workers, pieces, [&](size_t p) {
      for (size_t i = lo + p * kPiece; i < std::min(hi, lo + (p + 1) * kPiece); ++i) {
        const Reach x = order[i];
        for (uint32_t q = g.up.begin[x]; q < g.up.begin[x + 1]; ++q)
          std::atomic_ref<uint32_t>(rem[g.up.far[q]]).fetch_sub(1, std::memory_order_relaxed);
      }
    });
    run_parallel(workers, pieces, [&](size_t p) {
      std::vector<Reach> &next = found[p];
      for (size_t i = lo + p * kPiece; i < std::min(hi, lo + (p + 1) * kPiece); ++i) {
        const Reach x = order[i];
        for (uint32_t q = g.up.begin[x]; q < g.up.begin[x + 1]; ++q) {
          const Reach u = g.up.far[q];
          if (rem[u] != 0) continue;
          // Every node below u is placed, at level k or lower: the first of
          // its links down into level k puts it in the next level.
          uint32_t first = g.down.begin[u];
          while (level[g.down.far[first]] != k) ++first;
          if (g.down.far[first] == x) next.push_back(u);
        }
      }
    });
    for (size_t p = 0; p < pieces; ++p) {
      for (const Reach u : found[p]) level[u] = k + 1;
      order.insert(order.end(), found[p].begin(), found[p].end());
      found[p].clear();
    }
  }
  for (size_t x = 0; x < slots; ++x)
    if (level[x] == kUnplaced) level[x] = 0;
  return nodes - order.size();
}

// The strongly connected groups of two or more among the unplaced reaches
// (rem > 0), over the down links between them: Tarjan's search with its
// own stack, so that a long loop needs no deep call stack.
void find_loops(const NodeGraph &g, const std::vector<uint32_t> &rem, std::vector<std::vector<Reach>> &loops) {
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
void merge_loops(NodeGraph &g, size_t slots) {
  std::vector<uint32_t> loop_of(slots, 0xFFFFFFFFu);
  for (size_t i = 0; i < g.loops.size(); ++i)
    for (Reach m : g.loops[i]) {
      loop_of[m] = static_cast<uint32_t>(i);
      g.node_of[m] = g.loops[i].front();
    }
  NodeLinks down;
  down.begin.assign(slots + 1, 0);
  std::vector<Reach> row;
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
    down.far.insert(down.far.end(), row.begin(), row.end());
    down.begin[x + 1] = static_cast<uint32_t>(down.far.size());
  }
  g.down = std::move(down);
  turn_around(g.down, slots, g.up);
}

}  // namespace

void build_node_graph(const Network &net, int workers, const CancelWatch &cancel, NodeGraph &g) {
  const size_t slots = net.slots;
  g.node_of.resize(slots);
  for (size_t r = 0; r < slots; ++r) g.node_of[r] = static_cast<Reach>(r);
  g.minor.assign(slots, 0);
  g.main_down.assign(slots, kNoReach);
  g.down.begin.assign(slots + 1, 0);
  const size_t tasks = (slots + kChunk - 1) / kChunk;

  // Counts and main-path choices first, then the rows in place.
  run_parallel(workers, tasks, [&](size_t t) {
    stop_if_cancelled(cancel);
    std::vector<std::pair<Reach, uint8_t>> links;
    for (size_t r = t * kChunk; r < std::min(slots, (t + 1) * kChunk); ++r) {
      followed_down(net, static_cast<Reach>(r), links);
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
  for (size_t r = 0; r < slots; ++r) g.down.begin[r + 1] += g.down.begin[r];
  g.down.far.resize(g.down.begin[slots]);
  run_parallel(workers, tasks, [&](size_t t) {
    stop_if_cancelled(cancel);
    std::vector<std::pair<Reach, uint8_t>> links;
    for (size_t r = t * kChunk; r < std::min(slots, (t + 1) * kChunk); ++r) {
      followed_down(net, static_cast<Reach>(r), links);
      uint32_t at = g.down.begin[r];
      for (const auto &[far, kind] : links) {
        g.down.far[at++] = far;
        // Every link down but the main-path choice enters a minor branch.
        if (far != g.main_down[r]) std::atomic_ref<uint8_t>(g.minor[far]).store(1, std::memory_order_relaxed);
      }
    }
  });
  turn_around(g.down, slots, g.up);
}

void order_nodes(NodeGraph &g, int workers, const CancelWatch &cancel) {
  const size_t slots = g.node_of.size();
  std::vector<uint8_t> is_node(slots, 1);
  is_node[0] = 0;
  std::vector<uint32_t> rem;
  if (place_nodes(g, is_node, workers, cancel, rem, g.level, g.order, g.level_begin) == 0) return;
  stop_if_cancelled(cancel);
  find_loops(g, rem, g.loops);
  std::sort(g.loops.begin(), g.loops.end(),
            [&](const std::vector<Reach> &a, const std::vector<Reach> &b) { return a.front() < b.front(); });
  merge_loops(g, slots);
  for (const auto &loop : g.loops)
    for (size_t i = 1; i < loop.size(); ++i) is_node[loop[i]] = 0;
  place_nodes(g, is_node, workers, cancel, rem, g.level, g.order, g.level_begin);
}

void place_links(const NodeGraph &g, int workers, PlacedLinks &out) {
  const size_t n = g.order.size();
  const size_t tasks = (n + kPiece * 16 - 1) / (kPiece * 16);
  auto range = [&](size_t t, size_t &lo, size_t &hi) { lo = t * kPiece * 16, hi = std::min(n, (t + 1) * kPiece * 16); };
  out.place.assign(g.node_of.size(), 0);
  out.up_begin.assign(n + 1, 0);
  out.down_count.resize(n);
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
  for (size_t i = 0; i < n; ++i) out.up_begin[i + 1] += out.up_begin[i];
  out.up_far.resize(out.up_begin[n]);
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
