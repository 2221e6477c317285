// The check of a loaded flow table: the faults that lead the walks astray,
// each with its line in the file, and the shape of the network.
#include <algorithm>
#include <utility>

#include "flow.h"
#include "navigation.h"
#include "toolkit.h"

namespace {

// The links that N02, N03 and N04 follow.
inline bool is_followed(const FlowRecord &link) {
  return link.flow_code == 709 || link.flow_code == 714;
}

// Reaches numbered densely: node k is reach_ids[k], in ascending id order,
// reach 0 left out; each link's two ends as nodes, by ordinal (-1 for 0).
struct Nodes {
  std::vector<ReachId> reach_ids;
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
    const ReachId next = j == n || (i < n && by_from[i].from_id <= by_to[j].to_id)
                             ? by_from[i].from_id
                             : by_to[j].to_id;
    while (i < n && by_from[i].from_id == next) ++i;
    while (j < n && by_to[j].to_id == next) ++j;
    if (next != 0) nodes.reach_ids.push_back(next);
  }
  nodes.from_node.assign(n, -1);
  nodes.to_node.assign(n, -1);
  size_t k = 0;
  for (const FlowRecord &r : by_from) {
    if (r.from_id == 0) continue;
    while (nodes.reach_ids[k] < r.from_id) ++k;
    nodes.from_node[static_cast<size_t>(r.ordinal)] = static_cast<int32_t>(k);
  }
  k = 0;
  for (const FlowRecord &r : by_to) {
    if (r.to_id == 0) continue;
    while (nodes.reach_ids[k] < r.to_id) ++k;
    nodes.to_node[static_cast<size_t>(r.ordinal)] = static_cast<int32_t>(k);
  }
}

// Adjacency over the followed links between two different reaches, reach 0
// left out: the far nodes of node v are far[begin[v]] to far[begin[v+1]-1].
struct Graph {
  std::vector<int32_t> begin;
  std::vector<int32_t> far;
};

void build_graph(const std::vector<FlowRecord> &records, const std::vector<int32_t> &key_node,
                 const std::vector<int32_t> &far_node, size_t node_count, Graph &g) {
  g.begin.assign(node_count + 1, 0);
  const auto edge = [&](const FlowRecord &r, int32_t &key, int32_t &far) {
    const size_t o = static_cast<size_t>(r.ordinal);
    key = key_node[o];
    far = far_node[o];
    return is_followed(r) && key >= 0 && far >= 0 && key != far;
  };
  int32_t key = 0;
  int32_t far = 0;
  for (const FlowRecord &r : records)
    if (edge(r, key, far)) ++g.begin[static_cast<size_t>(key) + 1];
  for (size_t v = 0; v < node_count; ++v) g.begin[v + 1] += g.begin[v];
  g.far.resize(static_cast<size_t>(g.begin[node_count]));
  std::vector<int32_t> fill(g.begin.begin(), g.begin.end() - 1);
  for (const FlowRecord &r : records)
    if (edge(r, key, far)) g.far[static_cast<size_t>(fill[static_cast<size_t>(key)]++)] = far;
}

int64_t line_of(const FlowLoad &load, const FlowRecord &r) {
  return load.record_lines[static_cast<size_t>(r.ordinal)];
}

// A pair on several lines: within each run of the from_id ordering, equal
// to_ids. The run stands in load order, so the lines of a group ascend.
void find_duplicated_links(const FlowTable &table, const FlowLoad &load,
                           std::vector<DuplicatedLink> &found) {
  const std::vector<FlowRecord> &r = table.by_from.records;
  std::vector<std::pair<ReachId, int32_t>> run;  // to_id, ordinal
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
          for (size_t k = x; k < y; ++k)
            group.lines.push_back(load.record_lines[static_cast<size_t>(run[k].second)]);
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

// Tarjan's strongly connected components, with an explicit stack so that a
// chain of millions of reaches does not exhaust the call stack. Returns
// each node's cycle number, -1 for a node in no group of two or more.
std::vector<int32_t> find_cycles(const Graph &down, const Nodes &nodes,
                                 std::vector<Cycle> &cycles) {
  const size_t n = nodes.reach_ids.size();
  std::vector<int32_t> order(n, -1);  // discovery number
  std::vector<int32_t> low(n, 0);
  std::vector<uint8_t> on_stack(n, 0);
  std::vector<int32_t> stack;
  std::vector<std::pair<int32_t, int32_t>> calls;  // node, next edge
  std::vector<int32_t> cycle_of(n, -1);
  std::vector<std::vector<int32_t>> groups;
  int32_t counter = 0;
  const auto enter = [&](int32_t v) {
    order[static_cast<size_t>(v)] = low[static_cast<size_t>(v)] = counter++;
    stack.push_back(v);
    on_stack[static_cast<size_t>(v)] = 1;
    calls.emplace_back(v, down.begin[static_cast<size_t>(v)]);
  };
  for (size_t s = 0; s < n; ++s) {
    if (order[s] >= 0) continue;
    enter(static_cast<int32_t>(s));
    while (!calls.empty()) {
      const int32_t v = calls.back().first;
      const size_t vi = static_cast<size_t>(v);
      const int32_t e = calls.back().second;
      if (e < down.begin[vi + 1]) {
        ++calls.back().second;
        const int32_t w = down.far[static_cast<size_t>(e)];
        if (order[static_cast<size_t>(w)] < 0) enter(w);
        else if (on_stack[static_cast<size_t>(w)] != 0)
          low[vi] = std::min(low[vi], order[static_cast<size_t>(w)]);
        continue;
      }
      if (low[vi] == order[vi]) {
        std::vector<int32_t> group;
        int32_t w = -1;
        do {
          w = stack.back();
          stack.pop_back();
          on_stack[static_cast<size_t>(w)] = 0;
          group.push_back(w);
        } while (w != v);
        if (group.size() >= 2) groups.push_back(std::move(group));
      }
      calls.pop_back();
      if (!calls.empty()) {
        const size_t u = static_cast<size_t>(calls.back().first);
        low[u] = std::min(low[u], low[vi]);
      }
    }
  }
  for (auto &g : groups) std::sort(g.begin(), g.end());
  std::sort(groups.begin(), groups.end());  // by lowest reach id, as nodes ascend by id
  for (size_t c = 0; c < groups.size(); ++c) {
    Cycle cycle;
    for (int32_t v : groups[c]) {
      cycle.reaches.push_back(nodes.reach_ids[static_cast<size_t>(v)]);
      cycle_of[static_cast<size_t>(v)] = static_cast<int32_t>(c);
    }
    cycles.push_back(std::move(cycle));
  }
  return cycle_of;
}

// Each outlet's basin is every reach from which a path of followed links
// leads to it; a reach whose divergences reach two outlets counts in both.
void measure_basins(const FlowTable &table, const Nodes &nodes, const Graph &up,
                    TableSummary &summary) {
  const size_t n = nodes.reach_ids.size();
  std::vector<uint8_t> leaves(n, 0);
  for (const FlowRecord &r : table.records) {
    const int32_t from = nodes.from_node[static_cast<size_t>(r.ordinal)];
    if (is_followed(r) && from >= 0) leaves[static_cast<size_t>(from)] = 1;
  }
  std::vector<uint32_t> seen(n, 0);
  std::vector<int32_t> queue;
  uint32_t stamp = 0;
  for (size_t outlet = 0; outlet < n; ++outlet) {
    if (leaves[outlet] != 0) continue;
    ++summary.basins;
    ++stamp;
    queue.assign(1, static_cast<int32_t>(outlet));
    seen[outlet] = stamp;
    for (size_t k = 0; k < queue.size(); ++k) {
      const size_t v = static_cast<size_t>(queue[k]);
      for (int32_t e = up.begin[v]; e < up.begin[v + 1]; ++e) {
        const size_t w = static_cast<size_t>(up.far[static_cast<size_t>(e)]);
        if (seen[w] == stamp) continue;
        seen[w] = stamp;
        queue.push_back(static_cast<int32_t>(w));
      }
    }
    if (static_cast<int64_t>(queue.size()) > summary.largest_basin) {
      summary.largest_basin = static_cast<int64_t>(queue.size());
      summary.largest_outlet = nodes.reach_ids[outlet];
    }
  }
}

// The N01 walk takes one chosen link per reach, so the reaches it outputs
// from a reach are that reach and those from the next one, or the whole
// loop where the chosen links close one (the walk stops as it meets its own
// track). Lengths are found once per reach from the chooser; the walk
// itself then runs from the winning headwater and gives the figure.
void measure_main_stem(RunState &state, const Nodes &nodes, TableSummary &summary) {
  const FlowTable &table = state.flow;
  const size_t n = nodes.reach_ids.size();
  std::vector<uint8_t> entered(n, 0);
  for (int32_t to : nodes.to_node)
    if (to >= 0) entered[static_cast<size_t>(to)] = 1;
  std::vector<int32_t> next(n, -1);  // -1: the walk ends after this reach
  for (size_t v = 0; v < n; ++v) {
    const int32_t link = next_downstream_main(table, nodes.reach_ids[v]);
    if (link >= 0) {
      const FlowRecord &r = table.by_from.records[static_cast<size_t>(link)];
      next[v] = nodes.to_node[static_cast<size_t>(r.ordinal)];
    }
  }
  std::vector<int64_t> length(n, 0);
  std::vector<uint8_t> mark(n, 0);  // 1 on the current path, 2 done
  std::vector<int32_t> at(n, 0);    // position on the current path
  std::vector<int32_t> path;
  int32_t best = -1;
  for (size_t h = 0; h < n; ++h) {
    if (entered[h] != 0) continue;
    path.clear();
    int32_t v = static_cast<int32_t>(h);
    while (v >= 0 && mark[static_cast<size_t>(v)] == 0) {
      mark[static_cast<size_t>(v)] = 1;
      at[static_cast<size_t>(v)] = static_cast<int32_t>(path.size());
      path.push_back(v);
      v = next[static_cast<size_t>(v)];
    }
    size_t tail = path.size();
    if (v >= 0 && mark[static_cast<size_t>(v)] == 1) {
      tail = static_cast<size_t>(at[static_cast<size_t>(v)]);
      const int64_t loop = static_cast<int64_t>(path.size() - tail);
      for (size_t k = tail; k < path.size(); ++k) {
        length[static_cast<size_t>(path[k])] = loop;
        mark[static_cast<size_t>(path[k])] = 2;
      }
    }
    for (size_t k = tail; k-- > 0;) {
      const size_t u = static_cast<size_t>(path[k]);
      length[u] = 1 + (next[u] >= 0 ? length[static_cast<size_t>(next[u])] : 0);
      mark[u] = 2;
    }
    if (best < 0 || length[h] > length[static_cast<size_t>(best)]) best = static_cast<int32_t>(h);
  }
  if (best < 0) return;
  summary.longest_headwater = nodes.reach_ids[static_cast<size_t>(best)];
  std::vector<ReachId> walked;
  state.collected = &walked;
  state.visited = create_id_list();
  state.pending = create_id_list();
  walk_downstream_main(state, summary.longest_headwater);
  state.collected = nullptr;
  summary.longest_stem = static_cast<int64_t>(walked.size());
}

}  // namespace

void check_loaded_table(RunState &state, const FlowLoad &load, CheckReport &report) {
  const FlowTable &table = state.flow;
  for (int64_t line : load.skipped_lines) report.skipped_lines.push_back(line);
  for (const FlowRecord &r : table.records) {
    const LinkOnLine at{line_of(load, r), r};
    if (r.from_id == r.to_id) report.self_loops.push_back(at);
    if (r.from_id == 0 || r.to_id == 0) report.zero_links.push_back(at);
    if (!is_followed(r)) report.other_codes.push_back(at);
  }
  find_duplicated_links(table, load, report.duplicated_links);

  Nodes nodes;
  number_reaches(table, nodes);
  const size_t n = nodes.reach_ids.size();
  Graph down;
  build_graph(table.records, nodes.from_node, nodes.to_node, n, down);
  const std::vector<int32_t> cycle_of = find_cycles(down, nodes, report.cycles);
  for (const FlowRecord &r : table.records) {
    const int32_t from = nodes.from_node[static_cast<size_t>(r.ordinal)];
    const int32_t to = nodes.to_node[static_cast<size_t>(r.ordinal)];
    if (!is_followed(r) || from < 0 || to < 0) continue;
    const int32_t c = cycle_of[static_cast<size_t>(from)];
    if (c >= 0 && c == cycle_of[static_cast<size_t>(to)])
      report.cycles[static_cast<size_t>(c)].lines.push_back(line_of(load, r));
  }
  std::vector<int32_t>().swap(down.far);

  TableSummary &summary = report.summary;
  summary.links = static_cast<int64_t>(table.last_index) + 1;
  summary.reaches = static_cast<int64_t>(n);
  Graph up;
  build_graph(table.records, nodes.to_node, nodes.from_node, n, up);
  measure_basins(table, nodes, up, summary);
  up = Graph{};
  measure_main_stem(state, nodes, summary);
}
