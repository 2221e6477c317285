// The check of a loaded flow table: the faults that lead the walks astray,
// each with its line in the file, and the shape of the network.
//
// Reach ids are shuffled in the file, so every pass that follows links
// jumps about in memory; the passes below are shaped so that those jumps
// are independent of each other (or loaded ahead), which is what keeps a
// table of millions of links within a few seconds.
#include <algorithm>
#include <utility>

#include "base/bits.h"
#include "flow/flow.h"
#include "navigation/navigation.h"
#include "toolkit.h"

namespace {

// The links that N02, N03 and N04 follow.
inline bool is_followed(const FlowRecord &link) {
  return link.flow_code == 709 || link.flow_code == 714;
}

inline size_t at(int32_t i) { return static_cast<size_t>(i); }

// What the runs of a reach tell about it. Reach 0 is no reach: a link from
// 0 marks a network start and one to 0 a terminal, so neither enters nor
// leaves a real reach. A headwater is a reach no link from a real reach
// enters; an outlet one that no 709 or 714 link to a real reach leaves.
constexpr uint8_t kEntered = 1;         // a link from a real reach enters it
constexpr uint8_t kLeftByFollowed = 2;  // a 709 or 714 link leaves it: no outlet

// Reaches numbered densely: node k is reach_ids[k], in ascending id order,
// reach 0 left out; each link's two ends as nodes, by ordinal (-1 for 0).
struct Nodes {
  std::vector<int64_t> reach_ids;
  std::vector<uint8_t> flags;
  std::vector<int32_t> from_node;
  std::vector<int32_t> to_node;
};

// Both key orders are ascending, so the distinct ids come from one merge
// of their runs, and each ordering numbers its own key in one pass.
void number_reaches(const FlowTable &table, Nodes &nodes) {
  const std::vector<FlowRecord> &by_from = table.by_from.records;
  const std::vector<FlowRecord> &by_to = table.by_to.records;
  const size_t n = by_from.size();
  size_t i = 0;
  size_t j = 0;
  while (i < n || j < n) {
    const int64_t next = j == n || (i < n && by_from[i].from_id <= by_to[j].to_id)
                             ? by_from[i].from_id
                             : by_to[j].to_id;
    uint8_t flags = 0;
    for (; i < n && by_from[i].from_id == next; ++i)
      if (is_followed(by_from[i]) && by_from[i].to_id != 0) flags |= kLeftByFollowed;
    for (; j < n && by_to[j].to_id == next; ++j)
      if (by_to[j].from_id != 0) flags |= kEntered;
    if (next == 0) continue;
    nodes.reach_ids.push_back(next);
    nodes.flags.push_back(flags);
  }
  nodes.from_node.assign(n, -1);
  nodes.to_node.assign(n, -1);
  size_t k = 0;
  for (const FlowRecord &r : by_from) {
    if (r.from_id == 0) continue;
    while (nodes.reach_ids[k] < r.from_id) ++k;
    nodes.from_node[at(r.ordinal)] = static_cast<int32_t>(k);
  }
  k = 0;
  for (const FlowRecord &r : by_to) {
    if (r.to_id == 0) continue;
    while (nodes.reach_ids[k] < r.to_id) ++k;
    nodes.to_node[at(r.ordinal)] = static_cast<int32_t>(k);
  }
}

// Adjacency over the followed links between two different reaches, reach 0
// left out: the far nodes of node v are far[begin[v]] to far[begin[v+1]-1].
struct Graph {
  std::vector<int32_t> begin;
  std::vector<int32_t> far;
};

// Built from an ordering ascending by the key, so that the nodes of the
// keys, and the adjacency, are filled in order in one pass.
void build_graph(const std::vector<FlowRecord> &ordered, bool key_is_to, const Nodes &nodes,
                 Graph &g) {
  const std::vector<int64_t> &ids = nodes.reach_ids;
  const std::vector<int32_t> &far_node = key_is_to ? nodes.from_node : nodes.to_node;
  g.begin.assign(ids.size() + 1, 0);
  g.far.clear();
  g.far.reserve(ordered.size());
  size_t node = 0;  // the key's node; begin is set up to it
  for (const FlowRecord &r : ordered) {
    const int64_t key = key_is_to ? r.to_id : r.from_id;
    const int32_t far = far_node[at(r.ordinal)];
    if (key == 0 || far < 0 || !is_followed(r)) continue;
    while (ids[node] < key) g.begin[++node] = static_cast<int32_t>(g.far.size());
    if (far != static_cast<int32_t>(node)) g.far.push_back(far);
  }
  while (node < ids.size()) g.begin[++node] = static_cast<int32_t>(g.far.size());
}

int64_t line_of(const LoadStats &load, const FlowRecord &r) {
  return load.record_lines[at(r.ordinal)];
}

// A pair on several lines: within each run of the from_id ordering, equal
// to_ids. The run stands in load order, so the lines of a group ascend.
void find_duplicated_links(const FlowTable &table, const LoadStats &load,
                           std::vector<DuplicatedLink> &found) {
  const std::vector<FlowRecord> &r = table.by_from.records;
  std::vector<std::pair<int64_t, int32_t>> run;  // to_id, ordinal
  for (size_t a = 0; a < r.size();) {
    size_t b = a + 1;
    while (b < r.size() && r[b].from_id == r[a].from_id) ++b;
    if (b - a >= 2) {
      run.clear();
      for (size_t k = a; k < b; ++k) run.emplace_back(r[k].to_id, r[k].ordinal);
      std::sort(run.begin(), run.end());
      for (size_t x = 0; x < run.size();) {
        size_t y = x + 1;
        while (y < run.size() && run[y].first == run[x].first) ++y;
        if (y - x >= 2) {
          DuplicatedLink group{r[a].from_id, run[x].first, {}};
          for (size_t k = x; k < y; ++k) group.lines.push_back(load.record_lines[at(run[k].second)]);
          found.push_back(std::move(group));
        }
        x = y;
      }
    }
    a = b;
  }
  std::sort(found.begin(), found.end(), [](const DuplicatedLink &p, const DuplicatedLink &q) {
    return p.lines.front() < q.lines.front();
  });
}

// The outlets that a reach drains to, settled as the reach is peeled.
constexpr int32_t kNoOutlet = -1;       // it reaches none (or is not settled)
constexpr int32_t kSeveralOutlets = -2;

// Reaches are peeled from the outlets up: a reach goes once every reach its
// followed links lead to has gone. Each peeled reach learns the one outlet
// it drains to, or that it drains to several. What is never peeled is the
// cycles and what lies above them.
struct Peel {
  std::vector<int32_t> left;    // links to reaches not yet peeled; 0 once peeled
  std::vector<int32_t> outlet;  // outlet number, kNoOutlet or kSeveralOutlets
  std::vector<int32_t> outlets;  // node of each outlet number, ascending
  bool whole = true;            // every reach was peeled: no cycle
};

void peel_from_outlets(const Graph &down, const Graph &up, const Nodes &nodes, Peel &peel) {
  const size_t n = nodes.reach_ids.size();
  peel.left.assign(n, 0);
  peel.outlet.assign(n, kNoOutlet);
  std::vector<int32_t> queue;
  queue.reserve(n);
  for (size_t v = 0; v < n; ++v) {
    if ((nodes.flags[v] & kLeftByFollowed) == 0) {
      peel.outlet[v] = static_cast<int32_t>(peel.outlets.size());
      peel.outlets.push_back(static_cast<int32_t>(v));
    }
    peel.left[v] = down.begin[v + 1] - down.begin[v];
    if (peel.left[v] == 0) queue.push_back(static_cast<int32_t>(v));
  }
  for (size_t k = 0; k < queue.size(); ++k) {
    // The queue is known ahead: the room of a later reach in the adjacency,
    // then its upstream reaches, start loading before they are needed.
    if (k + 16 < queue.size()) prefetch(&up.begin[at(queue[k + 16])]);
    if (k + 8 < queue.size()) prefetch(&up.far[at(up.begin[at(queue[k + 8])])]);
    if (k + 2 < queue.size()) {
      const size_t u = at(queue[k + 2]);
      for (int32_t e = up.begin[u]; e < up.begin[u + 1]; ++e) {
        prefetch(&peel.left[at(up.far[at(e)])]);
        prefetch(&peel.outlet[at(up.far[at(e)])]);
      }
    }
    const size_t v = at(queue[k]);
    const int32_t drains = peel.outlet[v];
    for (int32_t e = up.begin[v]; e < up.begin[v + 1]; ++e) {
      const size_t u = at(up.far[at(e)]);
      int32_t &mine = peel.outlet[u];
      if (mine == kNoOutlet) mine = drains;
      else if (drains != kNoOutlet && drains != mine) mine = kSeveralOutlets;
      if (--peel.left[u] == 0) queue.push_back(static_cast<int32_t>(u));
    }
  }
  peel.whole = queue.size() == n;
}

// Tarjan's strongly connected components over the reaches the peel left,
// with an explicit stack so that a loop of millions of reaches does not
// exhaust the call stack. Returns each node's cycle number, -1 for a node
// in no group of two or more.
std::vector<int32_t> find_cycles(const Graph &down, const Nodes &nodes, const Peel &peel,
                                 std::vector<Cycle> &cycles) {
  const size_t n = nodes.reach_ids.size();
  std::vector<int32_t> cycle_of(n, -1);
  if (peel.whole) return cycle_of;
  std::vector<int32_t> order(n, -1);  // discovery number
  std::vector<int32_t> low(n, 0);
  std::vector<uint8_t> on_stack(n, 0);
  std::vector<int32_t> stack;
  std::vector<std::pair<int32_t, int32_t>> calls;  // node, next edge
  std::vector<std::vector<int32_t>> groups;
  int32_t counter = 0;
  const auto enter = [&](int32_t v) {
    order[at(v)] = low[at(v)] = counter++;
    stack.push_back(v);
    on_stack[at(v)] = 1;
    calls.emplace_back(v, down.begin[at(v)]);
  };
  for (size_t s = 0; s < n; ++s) {
    if (peel.left[s] == 0 || order[s] >= 0) continue;
    enter(static_cast<int32_t>(s));
    while (!calls.empty()) {
      const int32_t v = calls.back().first;
      const int32_t e = calls.back().second;
      if (e < down.begin[at(v) + 1]) {
        ++calls.back().second;
        const int32_t w = down.far[at(e)];
        if (peel.left[at(w)] == 0) continue;  // a peeled reach is on no cycle
        if (order[at(w)] < 0) enter(w);
        else if (on_stack[at(w)] != 0) low[at(v)] = std::min(low[at(v)], order[at(w)]);
        continue;
      }
      if (low[at(v)] == order[at(v)]) {
        std::vector<int32_t> group;
        int32_t w = -1;
        do {
          w = stack.back();
          stack.pop_back();
          on_stack[at(w)] = 0;
          group.push_back(w);
        } while (w != v);
        if (group.size() >= 2) groups.push_back(std::move(group));
      }
      calls.pop_back();
      if (!calls.empty()) {
        const size_t u = at(calls.back().first);
        low[u] = std::min(low[u], low[at(v)]);
      }
    }
  }
  for (auto &g : groups) std::sort(g.begin(), g.end());
  std::sort(groups.begin(), groups.end());  // by lowest reach id, as nodes ascend by id
  for (size_t c = 0; c < groups.size(); ++c) {
    Cycle cycle;
    for (int32_t v : groups[c]) {
      cycle.reaches.push_back(nodes.reach_ids[at(v)]);
      cycle_of[at(v)] = static_cast<int32_t>(c);
    }
    cycles.push_back(std::move(cycle));
  }
  return cycle_of;
}

// A divergence: a reach that followed links leave to two or more reaches.
std::vector<uint8_t> find_divergences(const Graph &down) {
  const size_t n = down.begin.size() - 1;
  std::vector<uint8_t> divergence(n, 0);
  for (size_t v = 0; v < n; ++v) {
    for (int32_t e = down.begin[v] + 1; e < down.begin[v + 1]; ++e)
      if (down.far[at(e)] != down.far[at(down.begin[v])]) divergence[v] = 1;
  }
  return divergence;
}

// An outlet's basin is every reach from which followed links lead to it; a
// reach whose divergences reach two outlets counts in both. Reaches that
// the peel settled on one outlet are counted there. An outlet that a reach
// draining to several, or one above a cycle, can reach is measured whole by
// a search upstream from it instead.
void measure_basins(const Nodes &nodes, const Graph &down, const Graph &up, const Peel &peel,
                    TableSummary &summary) {
  const size_t n = nodes.reach_ids.size();
  const size_t outlets = peel.outlets.size();
  const std::vector<uint8_t> divergence = find_divergences(down);
  std::vector<int64_t> size(outlets, 0);
  std::vector<int64_t> divergences(outlets, 0);
  std::vector<uint8_t> searched(outlets, 0);
  for (size_t v = 0; v < n; ++v) {
    const int32_t o = peel.outlet[v];
    if (peel.left[v] == 0 && o >= 0) {
      ++size[at(o)];
      divergences[at(o)] += divergence[v];
      continue;
    }
    if (peel.left[v] == 0 && o != kSeveralOutlets) continue;  // drains nowhere
    for (int32_t e = down.begin[v]; e < down.begin[v + 1]; ++e) {
      const int32_t w = down.far[at(e)];
      if (peel.left[at(w)] == 0 && peel.outlet[at(w)] >= 0) searched[at(peel.outlet[at(w)])] = 1;
    }
  }
  std::vector<uint32_t> seen;
  std::vector<int32_t> queue;
  uint32_t stamp = 0;
  for (size_t o = 0; o < outlets; ++o) {
    if (searched[o] == 0) continue;
    if (seen.empty()) seen.assign(n, 0);
    ++stamp;
    const size_t outlet = at(peel.outlets[o]);
    queue.assign(1, static_cast<int32_t>(outlet));
    seen[outlet] = stamp;
    divergences[o] = 0;
    for (size_t k = 0; k < queue.size(); ++k) {
      const size_t v = at(queue[k]);
      divergences[o] += divergence[v];
      for (int32_t e = up.begin[v]; e < up.begin[v + 1]; ++e) {
        const size_t w = at(up.far[at(e)]);
        if (seen[w] == stamp) continue;
        seen[w] = stamp;
        queue.push_back(static_cast<int32_t>(w));
      }
    }
    size[o] = static_cast<int64_t>(queue.size());
  }
  summary.basins = static_cast<int64_t>(outlets);
  for (uint8_t d : divergence) summary.divergences += d;
  summary.basin_list.reserve(outlets);
  for (size_t o = 0; o < outlets; ++o)
    summary.basin_list.push_back({nodes.reach_ids[at(peel.outlets[o])], size[o], divergences[o]});
  // Largest first; of equal size, the lower outlet id first.
  std::sort(summary.basin_list.begin(), summary.basin_list.end(),
            [](const Basin &a, const Basin &b) {
              return a.reaches != b.reaches ? a.reaches > b.reaches : a.outlet < b.outlet;
            });
  if (!summary.basin_list.empty()) {
    summary.largest_outlet = summary.basin_list.front().outlet;
    summary.largest_basin = summary.basin_list.front().reaches;
  }
}

// The N01 walk takes one chosen link per reach, so the reaches it outputs
// from a reach are that reach and those from the next one, or the whole
// loop where the chosen links close one (the walk stops as it meets its own
// track). The lengths are settled from the last reaches of the walks back,
// in the order that peeling the chosen links gives; the walk itself then
// runs from the winning headwater and gives the figure.
void measure_main_stem(const FlowTable &table, const Network &net, const Nodes &nodes,
                       TableSummary &summary) {
  const std::vector<FlowRecord> &by_from = table.by_from.records;
  const std::vector<int64_t> &ids = nodes.reach_ids;
  const size_t n = ids.size();
  std::vector<int32_t> next(n, -1);  // -1: the walk ends after this reach
  size_t node = 0;
  for (size_t a = 0; a < by_from.size();) {
    const int64_t reach = by_from[a].from_id;
    size_t b = a + 1;
    while (b < by_from.size() && by_from[b].from_id == reach) ++b;
    if (reach != 0) {
      while (ids[node] < reach) ++node;
      // Of a run of one link the chooser can only give that link.
      const int32_t link =
          b - a == 1 ? static_cast<int32_t>(a) : next_downstream_main(table, reach);
      next[node] = nodes.to_node[at(by_from[at(link)].ordinal)];
    }
    a = b;
  }
  std::vector<int32_t> into(n, 0);  // chosen links into the reach not yet peeled
  for (int32_t w : next)
    if (w >= 0) ++into[at(w)];
  std::vector<int32_t> peeled;
  peeled.reserve(n);
  for (size_t v = 0; v < n; ++v)
    if (into[v] == 0) peeled.push_back(static_cast<int32_t>(v));
  for (size_t k = 0; k < peeled.size(); ++k) {
    const int32_t w = next[at(peeled[k])];
    if (w >= 0 && --into[at(w)] == 0) peeled.push_back(w);
  }
  std::vector<int32_t> length(n, 0);
  if (peeled.size() < n) {
    // What is left is the loops of chosen links, each walked once.
    for (size_t v = 0; v < n; ++v) {
      if (into[v] == 0 || length[v] != 0) continue;
      int32_t loop = 0;
      int32_t u = static_cast<int32_t>(v);
      do {
        ++loop;
        u = next[at(u)];
      } while (u != static_cast<int32_t>(v));
      do {
        length[at(u)] = loop;
        u = next[at(u)];
      } while (u != static_cast<int32_t>(v));
    }
  }
  for (size_t k = peeled.size(); k-- > 0;) {
    const size_t v = at(peeled[k]);
    length[v] = 1 + (next[v] >= 0 ? length[at(next[v])] : 0);
  }
  int32_t best = -1;
  for (size_t h = 0; h < n; ++h) {
    if ((nodes.flags[h] & kEntered) != 0) continue;
    if (best < 0 || length[h] > length[at(best)]) best = static_cast<int32_t>(h);
  }
  if (best < 0) return;
  summary.longest_headwater = ids[at(best)];
  std::vector<int64_t> walked;
  WalkState state;
  WalkOutput out;
  out.collected = &walked;
  navigate(net, state, kWalks[0].bit, summary.longest_headwater, out);
  summary.longest_stem = static_cast<int64_t>(walked.size());
}

}  // namespace

void check_loaded_table(const FlowTable &table, const Network &net, const LoadStats &load,
                        CheckReport &report) {
  for (int64_t line : load.skipped_lines) report.skipped_lines.push_back(line);
  // The load order is not kept: the links are met in the from_id order, and
  // what is found is put back in the order of the file.
  for (const FlowRecord &r : table.by_from.records) {
    const LinkOnLine on_line{line_of(load, r), r};
    if (r.from_id == r.to_id) report.self_loops.push_back(on_line);
    if (r.from_id == 0 || r.to_id == 0) report.zero_links.push_back(on_line);
    if (!is_followed(r)) report.other_codes.push_back(on_line);
  }
  for (std::vector<LinkOnLine> *found : {&report.self_loops, &report.zero_links, &report.other_codes})
    std::sort(found->begin(), found->end(),
              [](const LinkOnLine &a, const LinkOnLine &b) { return a.line < b.line; });
  find_duplicated_links(table, load, report.duplicated_links);

  Nodes nodes;
  number_reaches(table, nodes);
  Graph down;
  build_graph(table.by_from.records, false, nodes, down);
  Graph up;
  build_graph(table.by_to.records, true, nodes, up);
  Peel peel;
  peel_from_outlets(down, up, nodes, peel);
  const std::vector<int32_t> cycle_of = find_cycles(down, nodes, peel, report.cycles);
  if (!report.cycles.empty()) {
    for (const FlowRecord &r : table.by_from.records) {
      const int32_t from = nodes.from_node[at(r.ordinal)];
      const int32_t to = nodes.to_node[at(r.ordinal)];
      if (!is_followed(r) || from < 0 || to < 0) continue;
      const int32_t c = cycle_of[at(from)];
      if (c >= 0 && c == cycle_of[at(to)]) report.cycles[at(c)].lines.push_back(line_of(load, r));
    }
    for (Cycle &c : report.cycles) std::sort(c.lines.begin(), c.lines.end());
  }

  TableSummary &summary = report.summary;
  summary.links = static_cast<int64_t>(table.last_index) + 1;
  summary.reaches = static_cast<int64_t>(nodes.reach_ids.size());
  measure_basins(nodes, down, up, peel, summary);
  down = Graph{};
  up = Graph{};
  measure_main_stem(table, net, nodes, summary);
}
