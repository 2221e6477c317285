// A plain restatement of the network attributes, written for clarity
// rather than speed: explicit sets of the reaches upstream of every reach,
// one walk per reach down its main path. Works on the links by id, apart
// from the library's network. For small networks only.
#ifndef MARVOT_TESTS_SUPPORT_ATTRIBUTE_REFERENCE_H_
#define MARVOT_TESTS_SUPPORT_ATTRIBUTE_REFERENCE_H_

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ref {

struct AttrLink {
  int64_t from, to;
  int32_t level, code;
};

// The links as the text of a flow table, its header first.
inline std::string flow_text(const std::vector<AttrLink> &links) {
  std::string text = "from_id,to_id,branch_level,flow_code\n";
  for (const AttrLink &l : links)
    text += std::to_string(l.from) + "," + std::to_string(l.to) + "," + std::to_string(l.level) + "," +
            std::to_string(l.code) + "\n";
  return text;
}

struct ReachAttributes {
  int64_t hydroseq = 0, terminal = 0, levelpath = 0;
  double pathlength = 0, arbolate = 0, total_area = 0, routed_area = 0;
  int32_t order = 0, calc = 0;
  int64_t count = 0;
};

// Every attribute of every reach (every id but 0 that a 709 or 714 link names), by
// id. `length` and `area` give a value per id; a missing entry is 1 for a
// length and 0 for an area.
inline std::map<int64_t, ReachAttributes> attributes(const std::vector<AttrLink> &links,
                                                     const std::map<int64_t, double> &length,
                                                     const std::map<int64_t, double> &area) {
  std::set<int64_t> reaches;
  for (const AttrLink &l : links) {
    if (l.code != 709 && l.code != 714) continue;
    if (l.from != 0) reaches.insert(l.from);
    if (l.to != 0) reaches.insert(l.to);
  }
  auto len = [&](int64_t r) { return length.count(r) ? length.at(r) : 1.0; };
  auto ar = [&](int64_t r) { return area.count(r) ? area.at(r) : 0.0; };
  auto followed = [](const AttrLink &l) {
    return (l.code == 709 || l.code == 714) && l.from != 0 && l.to != 0 && l.from != l.to;
  };
  auto is_main = [](const AttrLink &l) { return l.code == 714 || l.level == 0; };

  // Upstream sets, reach by reach, by searching up every followed link.
  std::map<int64_t, std::set<int64_t>> above;  // the reach and every reach upstream of it
  for (int64_t r : reaches) {
    std::set<int64_t> seen = {r};
    std::vector<int64_t> todo = {r};
    while (!todo.empty()) {
      const int64_t x = todo.back();
      todo.pop_back();
      for (const AttrLink &l : links)
        if (followed(l) && l.to == x && seen.insert(l.from).second) todo.push_back(l.from);
    }
    above[r] = seen;
  }
  // A loop: reaches each upstream of the other. Its node is its smallest id.
  std::map<int64_t, int64_t> node;
  for (int64_t r : reaches) {
    node[r] = r;
    for (int64_t s : above[r])
      if (above[s].count(r)) node[r] = std::min(node[r], s);
  }
  // Links down between nodes, and the most links on a path to an outlet.
  std::map<int64_t, std::set<int64_t>> down_nodes, up_nodes;
  for (const AttrLink &l : links)
    if (followed(l) && node[l.from] != node[l.to]) {
      down_nodes[node[l.from]].insert(node[l.to]);
      up_nodes[node[l.to]].insert(node[l.from]);
    }
  std::map<int64_t, int64_t> level;
  for (bool changed = true; changed;) {
    changed = false;
    for (int64_t r : reaches) {
      int64_t v = 0;
      for (int64_t s : down_nodes[node[r]]) v = std::max(v, level[s] + 1);
      if (v != level[node[r]]) level[node[r]] = v, changed = true;
    }
  }
  std::vector<std::pair<int64_t, int64_t>> by_level;
  for (int64_t r : reaches) by_level.push_back({level[node[r]], r});
  std::sort(by_level.begin(), by_level.end());

  std::map<int64_t, ReachAttributes> out;
  for (size_t i = 0; i < by_level.size(); ++i) out[by_level[i].second].hydroseq = static_cast<int64_t>(i) + 1;
  for (int64_t r : reaches) {
    ReachAttributes &a = out[r];
    for (int64_t s : above[r]) {
      a.arbolate += len(s);
      a.total_area += ar(s);
      ++a.count;
    }
  }

  // Main paths: the main-kind link to the smallest id, else the branch link
  // to the smallest id; a walk that comes round again ends at the smallest
  // id of the loop it went round.
  std::map<int64_t, int64_t> main_down;
  for (int64_t r : reaches) {
    int64_t best_main = 0, best_branch = 0;
    for (const AttrLink &l : links) {
      if (!followed(l) || l.from != r) continue;
      int64_t &pick = is_main(l) ? best_main : best_branch;
      if (pick == 0 || l.to < pick) pick = l.to;
    }
    main_down[r] = best_main != 0 ? best_main : best_branch;
  }
  // Minor: entered by a link that is not its source's main path.
  std::map<int64_t, bool> minor;
  for (const AttrLink &l : links)
    if (followed(l) && main_down[l.from] != l.to) minor[l.to] = true;
  // Stream order node by node, the highest level first.
  std::map<int64_t, int32_t> s_of, calc_of, order_of;
  for (size_t i = by_level.size(); i-- > 0;) {
    const int64_t x = node[by_level[i].second];
    if (s_of.count(x)) continue;
    int32_t s = 1, most = 0;
    if (!up_nodes[x].empty()) {
      int32_t best = 0, sharing = 0;
      for (int64_t u : up_nodes[x]) {
        most = std::max(most, order_of[u]);
        if (calc_of[u] > best) best = calc_of[u], sharing = 1;
        else if (calc_of[u] == best && best > 0) ++sharing;
      }
      s = best == 0 ? 0 : sharing >= 2 ? best + 1 : best;
    }
    bool all_minor = true;
    for (int64_t r : reaches)
      if (node[r] == x && !minor[r]) all_minor = false;
    s_of[x] = s;
    calc_of[x] = all_minor ? 0 : s;
    order_of[x] = s > 0 ? s : most;
  }
  for (int64_t r : reaches) {
    out[r].order = order_of[node[r]];
    out[r].calc = minor[r] ? 0 : s_of[node[r]];
  }

  std::map<int64_t, std::vector<int64_t>> path;  // r, then each reach down to its terminal
  for (int64_t r : reaches) {
    std::vector<int64_t> seq = {r};
    while (main_down[seq.back()] != 0) {
      const int64_t next = main_down[seq.back()];
      const auto again = std::find(seq.begin(), seq.end(), next);
      if (again != seq.end()) {
        const int64_t cut = *std::min_element(again, seq.end());
        seq.erase(std::find(seq.begin(), seq.end(), cut) + 1, seq.end());
        break;
      }
      seq.push_back(next);
    }
    path[r] = seq;
  }
  for (int64_t r : reaches) {
    ReachAttributes &a = out[r];
    a.terminal = path[r].back();
    for (size_t i = 1; i < path[r].size(); ++i) a.pathlength += len(path[r][i]);
    for (int64_t u : reaches)
      if (std::find(path[u].begin(), path[u].end(), r) != path[u].end()) a.routed_area += ar(u);
  }
  // Level paths: of the reaches whose main path goes on to p, the greatest
  // arbolate sum (within one part in 10^9; then the smaller id) continues.
  auto continues = [&](int64_t u) {
    if (path[u].size() < 2) return false;
    const int64_t p = path[u][1];
    double best = -1;
    for (int64_t v : reaches)
      if (path[v].size() >= 2 && path[v][1] == p) best = std::max(best, out[v].arbolate);
    for (int64_t v : reaches)
      if (path[v].size() >= 2 && path[v][1] == p && out[v].arbolate >= best * (1 - 1e-9)) return v == u;
    return false;
  };
  for (int64_t r : reaches) {
    int64_t lowest = r;
    while (continues(lowest)) lowest = path[lowest][1];
    out[r].levelpath = out[lowest].hydroseq;
  }
  return out;
}

}  // namespace ref

#endif  // MARVOT_TESTS_SUPPORT_ATTRIBUTE_REFERENCE_H_
