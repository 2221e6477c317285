// Sums over the union upstream, exact through braids without a set per
// reach. A node with one link down hands its whole sum to the node below.
// A divergence cannot: its sum would arrive once per branch. So its sum
// travels as an open divergence, carried by name, with a count of the
// copies alive: a copy per branch at the divergence, one more per extra
// branch at every divergence that carries it, one less wherever two copies
// meet and are taken as one. When the copy a node holds is the only one
// left, every branch has met there: its sum joins the node's own and it is
// carried no further. Braids close within a few reaches; a divergence whose
// branches reach different outlets is carried to them. The cost is the
// number of open divergences summed over the nodes that carry them.
#include <algorithm>

#include "attributes/attribute_passes.h"

void union_sums(const NodeGraph &g, const std::vector<NodeWeight> &own, UnionSums &out) {
  const size_t slots = own.size();
  out.sum.assign(slots, NodeWeight{});
  std::vector<NodeWeight> &whole = out.sum;
  std::vector<NodeWeight> handed(slots);  // what a node hands down: its sum less what it carries open
  std::vector<uint32_t> live(slots, 0);
  std::vector<uint64_t> open_at(slots, 0);
  std::vector<uint32_t> open_size(slots, 0);
  std::vector<Reach> open;  // the open divergences of every node, each node's together
  std::vector<Reach> arrived;
  for (size_t i = g.order.size(); i-- > 0;) {
    const Reach x = g.order[i];
    NodeWeight a = own[x];
    arrived.clear();
    for (uint32_t p = g.up.begin[x]; p < g.up.begin[x + 1]; ++p) {
      const Reach u = g.up.far[p];
      if (g.down.count(u) == 1) {
        a.length += handed[u].length;
        a.area += handed[u].area;
        a.count += handed[u].count;
      } else {
        arrived.push_back(u);
      }
      arrived.insert(arrived.end(), open.begin() + static_cast<ptrdiff_t>(open_at[u]),
                     open.begin() + static_cast<ptrdiff_t>(open_at[u] + open_size[u]));
    }
    std::sort(arrived.begin(), arrived.end());
    const size_t first = open.size();
    for (size_t k = 0; k < arrived.size();) {
      const Reach d = arrived[k];
      size_t copies = 0;
      while (k < arrived.size() && arrived[k] == d) ++k, ++copies;
      live[d] -= static_cast<uint32_t>(copies - 1);
      if (live[d] == 1) {  // every branch of d has met here
        a.length += handed[d].length;
        a.area += handed[d].area;
        a.count += handed[d].count;
      } else {
        open.push_back(d);
      }
    }
    handed[x] = a;
    NodeWeight u = a;
    for (size_t k = first; k < open.size(); ++k) {
      u.length += handed[open[k]].length;
      u.area += handed[open[k]].area;
      u.count += handed[open[k]].count;
    }
    whole[x] = u;
    open_at[x] = first;
    open_size[x] = static_cast<uint32_t>(open.size() - first);
    out.carried += static_cast<int64_t>(open.size() - first);
    const uint32_t branches = g.down.count(x);
    if (branches >= 2) {
      ++out.divergences;
      live[x] = branches;
      for (size_t k = first; k < open.size(); ++k) live[open[k]] += branches - 1;
    }
  }
}
