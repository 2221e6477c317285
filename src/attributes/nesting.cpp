// Site nesting in two passes over the attribute graph: from the headwaters
// down, each node carries the greatest level of the first sites above it
// (a site hides those above it); and from the outlets up the forest of
// main paths, each reach carries the first site below it.
#include <algorithm>

#include "attributes/attribute_passes.h"
#include "attributes/nesting.h"
#include "platform/platform.h"

void site_nesting(const Network &net, const std::vector<Reach> &sites, int workers, std::vector<SiteNesting> &out) {
  out.clear();
  const size_t slots = net.slots;
  if (slots == 0) return;
  NodeGraph g;
  build_node_graph(net, workers_for(workers), CancelWatch{}, g);
  order_nodes(g, workers_for(workers), CancelWatch{});
  std::vector<uint8_t> site_node(slots, 0), site_reach(slots, 0);
  for (Reach s : sites) site_reach[s] = 1, site_node[g.node_of[s]] = 1;
  // Per node: the greatest level of the sites met first going up from it
  // (0 for none), and its own level when it holds a site.
  std::vector<int64_t> above(slots, 0), level(slots, 0);
  for (size_t i = g.order.size(); i-- > 0;) {
    const Reach x = g.order[i];
    int64_t most = 0;
    for (uint32_t p = g.up.begin[x]; p < g.up.begin[x + 1]; ++p) {
      const Reach u = g.up.far[p];
      most = std::max(most, site_node[u] ? level[u] : above[u]);
    }
    above[x] = most;
    if (site_node[x]) level[x] = most + 1;
  }
  // The first site below each reach along its main path.
  MainPaths paths;
  main_paths(net, g, nullptr, nullptr, Column<double>(slots, 0, workers_for(workers)), nullptr, LevelPathChoice{},
             workers_for(workers), CancelWatch{}, paths);
  std::vector<Reach> below(slots, kNoReach);
  forest_down<Reach>(
      paths.forest, workers_for(workers), CancelWatch{}, [](Reach) { return kNoReach; },
      [&](Reach r, Reach first_below) { below[r] = first_below; },
      [&](Reach p, Reach first_below, Reach) { return site_reach[p] ? p : first_below; });
  out.reserve(sites.size());
  for (Reach s : sites) out.push_back({s, level[g.node_of[s]], below[s]});
}
