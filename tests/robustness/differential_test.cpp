// Random networks of a few thousand links, larger than the fuzz targets
// reach, so that the hash indexes grow and are emptied both ways: every
// walk's lines and results are compared with the walks as the rules give
// them (the plain restatement the whole-call fuzz target also uses).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "entry/entry.h"
#include "marvot_navigate.h"
#include "reference.h"
#include "test_support.h"

namespace {

struct Network {
  std::string table;            // dflow.txt
  std::vector<int32_t> reaches;  // every reach, start candidates
};

// A dendritic network of `size` reaches with random 32-bit ids (0, -1 and
// INT_MIN among them), braids that rejoin, a few links back upstream that
// close cycles, 714 and other codes, odd levels, and the lines shuffled.
Network random_network(uint32_t seed, int size) {
  std::mt19937 gen(seed);
  std::set<int32_t> taken = {0, -1, INT32_MIN};
  std::vector<int32_t> ids = {0, -1, INT32_MIN};
  while (static_cast<int>(ids.size()) < size) {
    const int32_t id = static_cast<int32_t>(gen());
    if (taken.insert(id).second) ids.push_back(id);
  }
  std::shuffle(ids.begin(), ids.end(), gen);
  auto pick = [&gen](int below) { return static_cast<int>(gen() % static_cast<uint32_t>(below)); };
  auto kind = [&gen](int32_t &level, int32_t &code) {
    const uint32_t r = gen() % 100;
    code = r < 85 ? 709 : r < 93 ? 714 : 710;
    const uint32_t l = gen() % 100;
    level = l < 70 ? 0 : l < 85 ? 1 : l < 95 ? 2 : -1;
  };
  std::vector<std::string> lines;
  for (int i = 1; i < size; ++i) {
    int32_t level, code;
    kind(level, code);
    // Mostly towards a reach just below, so that main stems grow long.
    const int down = pick(10) < 7 ? std::max(0, i - 1 - pick(4)) : pick(i);
    lines.push_back(link_line(ids[static_cast<size_t>(i)], ids[static_cast<size_t>(down)], level, code));
    if (pick(100) < 12) {  // a braid: a second way down
      kind(level, code);
      lines.push_back(link_line(ids[static_cast<size_t>(i)], ids[static_cast<size_t>(pick(i))], level, code));
    }
    if (pick(100) < 2) {  // a link back upstream: a cycle
      kind(level, code);
      lines.push_back(link_line(ids[static_cast<size_t>(pick(i))], ids[static_cast<size_t>(i)], level, code));
    }
  }
  std::shuffle(lines.begin(), lines.end(), gen);
  Network net;
  net.table = kFlowHeader;
  // reaches[0] is the outlet: every first link leads to a lower index.
  for (const std::string &line : lines) net.table += line;
  net.reaches = ids;
  return net;
}

TEST(DifferentialNetworks, EveryWalkMatchesTheRulesOnRandomNetworks) {
  // Upstream walks from the outlet's end, downstream ones from headwaters,
  // so that the walks cover most of each network.
  struct Call {
    const char *checks;
    bool from_outlet;
  };
  const Call calls[] = {{"N01N02N03N04", true}, {"N01N02N03N04", false}, {"N04", false},
                        {"N01N04", false},      {"N02N03", true},         {"N03N04", true}};
  ScratchDir scratch;
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    // Two of them large enough that the reach id sets grow many times.
    const Network net = random_network(seed, seed <= 6 ? 2500 : 20000);
    write_file(scratch.path + "net/dflow.txt", net.table);
    const ref::Load load = ref::load_flow(net.table);
    std::mt19937 gen(seed * 7919u);
    for (const Call &call : calls) {
      const char *checks = call.checks;
      const size_t at = gen() % 8;
      const int32_t start = net.reaches[call.from_outlet ? at : net.reaches.size() - 1 - at];
      const Fields f{checks, std::to_string(start), "t", "net/", "data", scratch.path};
      ASSERT_EQ(drainnavigation(f.request().c_str()), 0);
      const ref::Walks walks = ref::navigate(load.records, parse_checks(checks), start);
      const std::string messages = read_file(scratch.path + "t.out");
      const std::string expected = message_head(f, start) + load_head(scratch.path + "net/dflow.txt") +
                                   load_done(static_cast<int64_t>(load.records.size())) +
                                   crlf(walks.log + "Navigation completed\n");
      EXPECT_TRUE(messages == expected) << "network " << seed << ", " << checks << " from " << start;
      EXPECT_TRUE(read_file(scratch.path + "net/results.txt") == results_text(walks.results))
          << "network " << seed << ", " << checks << " from " << start;
    }
  }
}

}  // namespace
