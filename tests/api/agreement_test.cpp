// Width 32 against the call, line for line, and width 64 against the same
// network renumbered into 32-bit ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "api_support.h"

namespace {

// The distinct ids of a table's links, in order of first appearance.
std::vector<int64_t> ids_of_table(const std::string &text) {
  std::vector<int64_t> ids;
  std::set<int64_t> seen;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string field;
    for (int k = 0; k < 2 && std::getline(fields, field, ','); ++k) {
      if (field.empty() || field == "\r") continue;
      const int64_t id = std::stoll(field);
      if (seen.insert(id).second) ids.push_back(id);
    }
  }
  return ids;
}

// Every walk combination from every start given, through the program
// interface (width 32) and through a call, compared as whole results files.
void expect_agreement(const std::string &name, const std::string &table,
                      const std::vector<int64_t> &starts) {
  ScratchDir dir;
  write_file(dir.path + "net/dflow.txt", table);
  NetworkPtr net = open_text(table, 32, 2);
  ASSERT_TRUE(net) << name;
  int compared = 0;
  for (int64_t start : starts) {
    for (uint32_t walks = 0; walks < 16; ++walks) {
      const Walked w = walk(net.get(), start, walks);
      ASSERT_EQ(w.status, MARVOT_OK);
      ASSERT_EQ(results_of(w.ids), call_results(dir, walks, start))
          << name << ": start " << start << ", " << checks_field(walks);
      ++compared;
    }
  }
  EXPECT_EQ(compared, static_cast<int>(starts.size()) * 16);
}

// Up to `count` of the table's ids, spread over it, with reach 0 and starts
// that no link holds.
std::vector<int64_t> starts_of(const std::vector<int64_t> &ids, size_t count) {
  std::vector<int64_t> starts = {0, 1234567891, -5};
  const size_t step = std::max<size_t>(1, ids.size() / count);
  for (size_t k = 0; k < ids.size(); k += step) starts.push_back(ids[k]);
  return starts;
}

TEST(Agreement, BundledAndRealNetworks) {
  std::vector<std::string> tables = {MARVOT_REAL_DATA "/walker/dflow.txt",
                                     MARVOT_TEST_DATA "/new_hope/dflow.txt"};
  // The shared real networks where this machine has them.
  const char *real[] = {"coastal_example", "new_hope", "walker"};
  for (const char *name : real) {
    const std::string path = std::string(MARVOT_SHARED_REAL_DATA "/") + name + "/dflow.txt";
    if (std::filesystem::exists(path)) tables.push_back(path);
  }
  for (const std::string &path : tables) {
    const std::string table = read_file(path);
    ASSERT_FALSE(table.empty()) << path;
    expect_agreement(path, table, starts_of(ids_of_table(table), 40));
  }
}

TEST(Agreement, RandomNetworksWithCyclesReachZeroAndNegativeIds) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::vector<int64_t> ids;
    const std::string table = random_table(seed, 300, ids);
    expect_agreement("random network " + std::to_string(seed), table, starts_of(ids, 25));
  }
}

// A network with 14-digit ids answers as the same network with ids
// 1, 2, 3...: the ids are labels only.
TEST(Agreement, FourteenDigitIdsAnswerAsTheRenumberedNetwork) {
  for (const std::string &path : {std::string(MARVOT_TEST_DATA "/new_hope/dflow.txt"),
                                 std::string(MARVOT_REAL_DATA "/walker/dflow.txt")}) {
    const std::string table = read_file(path);
    const std::vector<int64_t> ids = ids_of_table(table);
    std::map<int64_t, int64_t> narrow_of, wide_of;
    std::map<int64_t, int64_t> back;  // wide id to narrow id
    // 14-digit labels in a scrambled order, so that nothing may follow from
    // their order.
    std::vector<int64_t> order(ids.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int64_t>(k);
    std::shuffle(order.begin(), order.end(), std::mt19937_64(7));
    for (size_t k = 0; k < ids.size(); ++k) {
      const int64_t narrow = static_cast<int64_t>(k) + 1;
      const int64_t wide = 55000100000001 + order[k] * 104729;
      narrow_of[ids[k]] = narrow;
      wide_of[ids[k]] = wide;
      back[wide] = narrow;
    }
    auto relabel = [&](const std::map<int64_t, int64_t> &label) {
      std::istringstream in(table);
      std::string line, out;
      std::getline(in, line);
      out = line + "\n";
      while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string from, to, rest;
        std::getline(fields, from, ',');
        std::getline(fields, to, ',');
        std::getline(fields, rest);
        out += std::to_string(label.at(std::stoll(from))) + "," +
               std::to_string(label.at(std::stoll(to))) + "," + rest + "\n";
      }
      return out;
    };
    NetworkPtr wide = open_text(relabel(wide_of), 64);
    NetworkPtr narrow = open_text(relabel(narrow_of), 32);
    ASSERT_TRUE(wide && narrow);
    for (int64_t id : starts_of(ids, 60)) {
      if (narrow_of.count(id) == 0) continue;
      for (uint32_t walks = 1; walks < 16; ++walks) {
        const Walked w = walk(wide.get(), wide_of[id], walks);
        const Walked n = walk(narrow.get(), narrow_of[id], walks);
        std::vector<int64_t> renumbered;
        for (int64_t r : w.ids) renumbered.push_back(back.at(r));
        ASSERT_EQ(renumbered, n.ids) << path << ": start " << id << ", " << checks_field(walks);
        ASSERT_EQ(w.errors, n.errors);
        ASSERT_GT(w.ids.front(), int64_t{1} << 40);
      }
    }
  }
}

}  // namespace
