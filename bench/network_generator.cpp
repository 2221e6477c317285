// The network generator. A basin is a random binary tree grown by Remy's
// insertions (uniform over tree shapes, so main stems grow like the square
// root of the basin, as real ones roughly do) with single-reach insertions
// mixed in for reaches between junctions. At each junction the larger
// upstream side carries the main path (level 0), the other joins as a
// tributary (level 1, rarely more). Braids are side channels that leave a
// main-path reach by a level-1 link and rejoin the main channel a few
// reaches down. Basin sizes follow a Pareto law; a few coastal strips bring
// 714 links, and a few dead-end links of other codes are sprinkled in.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "generated_network.h"

namespace {

constexpr int32_t kStreamCode = 709;
constexpr int32_t kCoastCode = 714;
constexpr double kOtherCodeRate = 0.0005;  // dead-end links of codes 710, 712
constexpr int64_t kLinksPerCoast = 500000;

// xoshiro256**, seeded by splitmix64: fixed output on every platform, which
// the standard library's distributions do not promise.
struct Rng {
  uint64_t s[4];
};

uint64_t splitmix64(uint64_t &x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

Rng seed_rng(uint64_t seed) {
  Rng r;
  for (uint64_t &word : r.s) word = splitmix64(seed);
  return r;
}

uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

uint64_t next_u64(Rng &r) {
  uint64_t result = rotl(r.s[1] * 5, 7) * 9;
  uint64_t t = r.s[1] << 17;
  r.s[2] ^= r.s[0];
  r.s[3] ^= r.s[1];
  r.s[1] ^= r.s[2];
  r.s[0] ^= r.s[3];
  r.s[2] ^= t;
  r.s[3] = rotl(r.s[3], 45);
  return result;
}

// Uniform in [0, n), n below 2^32.
uint32_t below(Rng &r, uint64_t n) {
  return static_cast<uint32_t>(((next_u64(r) >> 32) * n) >> 32);
}

// Uniform in (0, 1].
double unit(Rng &r) {
  return static_cast<double>((next_u64(r) >> 11) + 1) * 0x1.0p-53;
}

// floor(x) or floor(x) + 1, so that small basins get their share on average.
int64_t round_random(Rng &r, double x) {
  double whole = std::floor(x);
  return static_cast<int64_t>(whole) + (unit(r) <= x - whole ? 1 : 0);
}

// Distinct ids: a counter passed through a bijection of the 31-bit (or the
// 32-bit) range, made of steps that are each invertible modulo the range.
struct IdMap {
  uint32_t mask;
  uint32_t key[3];
  uint32_t counter = 0;
};

IdMap make_id_map(Rng &r, bool negative_ids) {
  IdMap m;
  m.mask = negative_ids ? 0xFFFFFFFFu : 0x7FFFFFFFu;
  for (uint32_t &k : m.key) k = static_cast<uint32_t>(next_u64(r));
  return m;
}

uint32_t permute(const IdMap &m, uint32_t x) {
  x = (x ^ m.key[0]) & m.mask;
  x = (x * 0x9E3779B1u) & m.mask;
  x ^= x >> 15;
  x = (x + m.key[1]) & m.mask;
  x = (x * 0x85EBCA6Bu) & m.mask;
  x ^= x >> 13;
  x = (x ^ m.key[2]) & m.mask;
  x = (x * 0xC2B2AE35u) & m.mask;
  x ^= x >> 16;
  return x;
}

int32_t new_id(IdMap &m) {
  uint32_t v = permute(m, m.counter++);
  if (v == 0) v = permute(m, m.counter++);  // 0 is no reach; one input maps to it
  return static_cast<int32_t>(v);
}

// How one basin is made up; its link count is tree_links + the braids'
// links (length + 1 each) + others.
struct BasinPlan {
  int64_t tree_links = 0;             // tree reaches less 1
  std::vector<int32_t> braid_lengths; // side-channel reaches of each braid
  int64_t others = 0;                 // dead-end links of other codes
};

int64_t braid_reaches(const BasinPlan &p) {
  int64_t reaches = 0;
  for (int32_t j : p.braid_lengths) reaches += j;
  return reaches;
}

int64_t braid_links(const BasinPlan &p) {
  return braid_reaches(p) + static_cast<int64_t>(p.braid_lengths.size());
}

int64_t plan_links(const BasinPlan &p) {
  return p.tree_links + braid_links(p) + p.others;
}

struct Generator {
  const NetworkOptions &options;
  Rng rng;
  IdMap ids;
  std::vector<NetworkLink> &links;
  NetworkSummary &summary;
  // Scratch for one basin's tree, reused from basin to basin.
  std::vector<int32_t> parent, child0, child1, order, size, depth, id;
  std::vector<int8_t> level;
  std::vector<uint8_t> braided;
};

void draw_braids(Generator &g, int64_t count, BasinPlan &p) {
  p.braid_lengths.clear();
  for (int64_t i = 0; i < count; ++i) {
    p.braid_lengths.push_back(g.options.braided_everywhere
                                  ? 1
                                  : 1 + static_cast<int32_t>(below(g.rng, 3)));
  }
}

// A basin of exactly `links` links.
BasinPlan plan_by_links(Generator &g, int64_t links) {
  BasinPlan p;
  p.others = round_random(g.rng, links * kOtherCodeRate);
  if (p.others >= links) p.others = 0;
  int64_t rest = links - p.others;
  if (g.options.braided_everywhere) {
    draw_braids(g, rest / 3, p);  // each braid: 1 reach, 2 links
    p.tree_links = rest - 2 * (rest / 3);
    return p;
  }
  double f = g.options.braid_fraction;
  int64_t braids = round_random(g.rng, f * (rest + 1) / (1 + f));
  for (;;) {
    draw_braids(g, braids, p);
    p.tree_links = rest - braid_links(p);
    if (p.tree_links >= 4 * braids && p.tree_links >= 1) return p;
    --braids;  // too small a tree to carry them
  }
}

// A basin of about `reaches` reaches, for the largest one.
BasinPlan plan_by_reaches(Generator &g, int64_t reaches) {
  BasinPlan p;
  p.others = round_random(g.rng, reaches * kOtherCodeRate);
  int64_t rest = reaches - 1 - p.others;  // tree links + braid reaches
  if (rest < 1) {
    p.others = 0;
    rest = std::max<int64_t>(reaches - 1, 1);
  }
  if (g.options.braided_everywhere) {
    draw_braids(g, rest / 2, p);
    p.tree_links = rest - rest / 2;
    return p;
  }
  int64_t braids = round_random(g.rng, g.options.braid_fraction * reaches);
  for (;;) {
    draw_braids(g, braids, p);
    p.tree_links = rest - braid_reaches(p);
    if (p.tree_links >= 4 * braids && p.tree_links >= 1) return p;
    --braids;
  }
}

void add_link(Generator &g, int32_t from, int32_t to, int32_t level,
              int32_t code) {
  g.links.push_back(NetworkLink{from, to, level, code});
  if (code == kCoastCode) {
    ++g.summary.links_714;
  } else if (code != kStreamCode) {
    ++g.summary.links_other;
  }
}

// Replaces `x` by `y` below x's parent (or as the root).
void put_in_place_of(Generator &g, int32_t x, int32_t y, int32_t &root) {
  int32_t p = g.parent[x];
  g.parent[y] = p;
  if (p < 0) {
    root = y;
  } else if (g.child0[p] == x) {
    g.child0[p] = y;
  } else {
    g.child1[p] = y;
  }
  g.parent[x] = y;
}

// Grows a tree of `nodes` nodes; returns its root, the outlet.
int32_t grow_tree(Generator &g, int32_t nodes) {
  g.parent.assign(nodes, -1);
  g.child0.assign(nodes, -1);
  g.child1.assign(nodes, -1);
  int32_t root = 0;
  int32_t count = 1;
  while (count < nodes) {
    int32_t x = static_cast<int32_t>(below(g.rng, count));
    if (nodes - count == 1 || unit(g.rng) <= g.options.chain_share) {
      int32_t y = count++;  // one reach just below x
      put_in_place_of(g, x, y, root);
      g.child0[y] = x;
    } else {
      int32_t y = count++;  // a junction below x, and a new headwater z
      int32_t z = count++;
      put_in_place_of(g, x, y, root);
      g.parent[z] = y;
      bool swap = below(g.rng, 2) != 0;
      g.child0[y] = swap ? z : x;
      g.child1[y] = swap ? x : z;
    }
  }
  return root;
}

int8_t tributary_level(Generator &g) {
  uint32_t r = below(g.rng, 1000);
  return static_cast<int8_t>(r < 970 ? 1 : r < 995 ? 2 : 3);
}

// Orders the tree from the outlet up, and settles depths and levels.
void settle_tree(Generator &g, int32_t root, int32_t nodes) {
  g.order.resize(nodes);
  g.depth.assign(nodes, 0);
  g.size.assign(nodes, 1);
  g.level.assign(nodes, 0);
  int32_t head = 0, tail = 0;
  g.order[tail++] = root;
  g.depth[root] = 1;
  while (head < tail) {
    int32_t v = g.order[head++];
    for (int32_t c : {g.child0[v], g.child1[v]}) {
      if (c < 0) continue;
      g.depth[c] = g.depth[v] + 1;
      g.order[tail++] = c;
    }
  }
  for (int32_t i = nodes - 1; i > 0; --i) {
    int32_t v = g.order[i];
    g.size[g.parent[v]] += g.size[v];
  }
  for (int32_t v = 0; v < nodes; ++v) {
    int32_t a = g.child0[v], b = g.child1[v];
    if (a < 0 || b < 0) continue;
    // The side that drains more carries the main path.
    int32_t minor = g.size[b] > g.size[a] ? a : b;
    g.level[minor] = tributary_level(g);
  }
}

// Picks the reach where a braid leaves the main channel.
int32_t braid_source(Generator &g, int32_t root, int32_t nodes,
                     int32_t &next_everywhere) {
  if (g.options.braided_everywhere) {
    while (next_everywhere == root) ++next_everywhere;
    return next_everywhere++;
  }
  for (int tries = 0;; ++tries) {
    int32_t v = static_cast<int32_t>(below(g.rng, nodes));
    if (v == root || g.braided[v]) continue;
    if (g.level[v] == 0 || tries > 64) return v;
  }
}

struct BasinEnds {
  int32_t outlet;
  int32_t headwater;
  int64_t headwater_depth;
};

BasinEnds emit_basin(Generator &g, const BasinPlan &plan) {
  int32_t nodes = static_cast<int32_t>(plan.tree_links + 1);
  int32_t root = grow_tree(g, nodes);
  settle_tree(g, root, nodes);
  g.id.resize(nodes);
  for (int32_t v = 0; v < nodes; ++v) g.id[v] = new_id(g.ids);
  g.summary.reaches += nodes;

  BasinEnds ends{g.id[root], g.id[root], 1};
  for (int32_t v = 0; v < nodes; ++v) {
    if (g.child0[v] < 0 && g.child1[v] < 0 && g.depth[v] > ends.headwater_depth) {
      ends.headwater = g.id[v];
      ends.headwater_depth = g.depth[v];
    }
    if (v != root) add_link(g, g.id[v], g.id[g.parent[v]], g.level[v], kStreamCode);
  }

  g.braided.assign(nodes, 0);
  int32_t next_everywhere = 0;
  for (int32_t length : plan.braid_lengths) {
    int32_t a = braid_source(g, root, nodes, next_everywhere);
    g.braided[a] = 1;
    int32_t c = a;  // the rejoining reach, 1 to 3 reaches down
    int32_t steps = 1 + static_cast<int32_t>(below(g.rng, 3));
    for (int32_t s = 0; s < steps && g.parent[c] >= 0; ++s) c = g.parent[c];
    // A real divergence leaves by a minor link (level 1). Where every reach
    // braids, both links out are main-kind, as in a split channel: the N03
    // walk then climbs again from each split, since a reach it chose is
    // never on its pending list.
    const int32_t leave_level = g.options.braided_everywhere ? 0 : 1;
    int32_t prev = g.id[a];
    for (int32_t k = 0; k < length; ++k) {
      int32_t side = new_id(g.ids);
      add_link(g, prev, side, k == 0 ? leave_level : 0, kStreamCode);
      prev = side;
    }
    add_link(g, prev, g.id[c], 1, kStreamCode);
    g.summary.reaches += length;
    ++g.summary.divergences;
  }

  for (int64_t k = 0; k < plan.others; ++k) {
    int32_t a = static_cast<int32_t>(below(g.rng, nodes));
    add_link(g, g.id[a], new_id(g.ids), 0, below(g.rng, 4) == 0 ? 712 : 710);
    ++g.summary.reaches;
  }
  return ends;
}

// Basin size in links: Pareto with exponent 1, so every decade of sizes holds
// about the same share of the links.
int64_t draw_basin_links(Generator &g, int64_t cap) {
  double x = std::floor(1.0 / unit(g.rng));
  return x >= static_cast<double>(cap) ? cap : static_cast<int64_t>(x);
}

// A coastline chain of 714 links with short streams that end on it.
// Returns the links it used, 0 when it does not fit in `budget`.
int64_t emit_coast(Generator &g, int64_t budget) {
  int32_t coast_reaches = 20 + static_cast<int32_t>(below(g.rng, 41));
  int32_t streams = 5 + static_cast<int32_t>(below(g.rng, 16));
  std::vector<int64_t> stream_links(streams);
  int64_t total = coast_reaches - 1;
  for (int64_t &l : stream_links) {
    l = draw_basin_links(g, 200);
    total += l + 1;
  }
  if (total > budget) return 0;
  std::vector<int32_t> coast(coast_reaches);
  for (int32_t &c : coast) c = new_id(g.ids);
  g.summary.reaches += coast_reaches;
  for (int32_t i = 0; i + 1 < coast_reaches; ++i) {
    add_link(g, coast[i], coast[i + 1], 0, kCoastCode);
  }
  for (int64_t l : stream_links) {
    BasinEnds ends = emit_basin(g, plan_by_links(g, l));
    add_link(g, ends.outlet, coast[below(g.rng, coast_reaches)], 10, kCoastCode);
  }
  ++g.summary.basins;
  return total;
}

void shuffle_links(Generator &g) {
  for (size_t i = g.links.size(); i > 1; --i) {
    size_t j = below(g.rng, i);
    std::swap(g.links[i - 1], g.links[j]);
  }
}

}  // namespace

bool generate_network(const NetworkOptions &options, GeneratedNetwork &network,
                      std::string &error) {
  if (options.links < 1 || options.links > 1000000000) {
    error = "--links must be between 1 and 1000000000";
    return false;
  }
  if (!(options.chain_share >= 0 && options.chain_share < 1)) {
    error = "--chain-share must be at least 0 and below 1";
    return false;
  }
  if (!(options.braid_fraction >= 0 && options.braid_fraction <= 0.2)) {
    error = "--braid-fraction must be between 0 and 0.2";
    return false;
  }
  int64_t big = options.big_basin_reaches < 0 ? options.links / 3
                                              : options.big_basin_reaches;
  big = std::max<int64_t>(big, 2);
  if (big > options.links + 1) {
    error = "--big-basin needs more links than --links gives";
    return false;
  }

  network.links.clear();
  network.links.reserve(static_cast<size_t>(options.links));
  network.summary = NetworkSummary{};
  Generator g{options, seed_rng(options.seed), {}, network.links, network.summary,
              {}, {}, {}, {}, {}, {}, {}, {}, {}};
  g.ids = make_id_map(g.rng, options.negative_ids);
  NetworkSummary &s = network.summary;

  BasinPlan plan = plan_by_reaches(g, big);
  if (plan_links(plan) > options.links) plan = plan_by_links(g, options.links);
  int64_t before = s.reaches;
  BasinEnds ends = emit_basin(g, plan);
  s.big_basin_reaches = s.reaches - before;
  s.outlet_upstream = s.big_basin_reaches - plan.others;  // not the dead ends
  s.big_basin_links = plan_links(plan);
  s.outlet = ends.outlet;
  s.headwater = ends.headwater;
  s.headwater_depth = ends.headwater_depth;
  s.basins = 1;

  int64_t remaining = options.links - s.big_basin_links;
  if (options.links >= 2000) {
    int64_t coasts = 1 + options.links / kLinksPerCoast;
    for (int64_t i = 0; i < coasts; ++i) remaining -= emit_coast(g, remaining);
  }
  // Smaller than the largest one, so that it stays the largest.
  int64_t cap = std::max<int64_t>(1, (s.big_basin_reaches - 1) / 2);
  while (remaining > 0) {
    int64_t l = std::min(draw_basin_links(g, cap), remaining);
    emit_basin(g, plan_by_links(g, l));
    ++s.basins;
    remaining -= l;
  }
  s.links = static_cast<int64_t>(network.links.size());
  shuffle_links(g);
  if (s.links != options.links) {
    error = "internal: link count does not add up";
    return false;
  }
  return true;
}
