// A network built from the rows the reader numbered its links' ends by is
// the network built from the records' ids: the same dense numbers, runs,
// mainstem choices and lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "flow/flow.h"
#include "native/native.h"
#include "native_support.h"
#include "test_support.h"

namespace {

FlowRecords copy_of(const FlowRecords &r) {
  FlowRecords c;
  const size_t n = static_cast<size_t>(r.count);
  c.count = r.count;
  c.from_id = std::make_unique<int64_t[]>(n);
  c.to_id = std::make_unique<int64_t[]>(n);
  c.branch_level = std::make_unique<int32_t[]>(n);
  c.flow_code = std::make_unique<int32_t[]>(n);
  std::memcpy(c.from_id.get(), r.from_id.get(), n * sizeof(int64_t));
  std::memcpy(c.to_id.get(), r.to_id.get(), n * sizeof(int64_t));
  std::memcpy(c.branch_level.get(), r.branch_level.get(), n * sizeof(int32_t));
  std::memcpy(c.flow_code.get(), r.flow_code.get(), n * sizeof(int32_t));
  return c;
}

template <class T>
bool same_entries(const T *a, const T *b, size_t n) {
  if ((a == nullptr) != (b == nullptr)) return false;
  return a == nullptr || std::memcmp(a, b, n * sizeof(T)) == 0;
}

void expect_same_runs(const std::string &what, const LinkRuns &a, const LinkRuns &b, uint32_t slots) {
  ASSERT_TRUE(same_entries(a.begin.get(), b.begin.get(), size_t{slots} + 2)) << what;
  const size_t total = a.begin[slots + 1];
  EXPECT_TRUE(same_entries(a.far.get(), b.far.get(), total)) << what;
  EXPECT_TRUE(same_entries(a.kind.get(), b.kind.get(), total)) << what;
  EXPECT_TRUE(same_entries(a.main.get(), b.main.get(), slots)) << what;
  for (uint32_t r = 0; r < slots; ++r) {
    const RunHead &x = a.heads[r], &y = b.heads[r];
    ASSERT_TRUE(x.count == y.count && x.far[0] == y.far[0] && x.far[1] == y.far[1] && x.after == y.after)
        << what << " reach " << r;
  }
}

// Reads `path` with its links numbered, and builds both networks at 32
// and 64 bits; `numbered` says whether the reader should have numbered them.
void expect_same_networks(const std::string &what, const std::string &path, NativeOptions options,
                          bool numbered) {
  options.number_links = true;
  NativeNetwork source;
  std::string error;
  ASSERT_TRUE(read_native_network(path, options, source, error)) << what << ": " << error;
  ASSERT_EQ(source.rows != 0, numbered) << what;
  if (!numbered) return;
  bool wide = false;
  for (size_t row = 0; row < source.rows; ++row)
    wide = wide || source.row_ids[row] != static_cast<int32_t>(source.row_ids[row]);
  for (const int width : {32, 64}) {
    // Ids beyond 32 bits are wrapped for a network of 32, and their rows dropped.
    if (wide && width == 32) continue;
    const std::string at = what + " at " + std::to_string(width);
    FlowRecords by_ids = copy_of(source.records), by_rows = copy_of(source.records);
    NetworkParts parts;
    parts.index = true;
    WorkerCrew crew(3);
    Network expected, built;
    build_network(by_ids, width, crew, parts, expected);
    const RowLinks rows = row_links_of(source);
    build_network_from_rows(by_rows, rows, width, crew, parts, built);
    ASSERT_EQ(built.slots, expected.slots) << at;
    EXPECT_EQ(built.reaches, expected.reaches) << at;
    EXPECT_EQ(built.links, expected.links) << at;
    EXPECT_EQ(built.id_width, expected.id_width) << at;
    ASSERT_TRUE(same_entries(built.ids.get(), expected.ids.get(), expected.slots)) << at;
    expect_same_runs(at + " down", built.down, expected.down, expected.slots);
    expect_same_runs(at + " up", built.up, expected.up, expected.slots);
    for (uint32_t r = 1; r < expected.slots; ++r)
      ASSERT_EQ(find_reach(built, expected.ids[r]), r) << at;
    for (size_t row = 0; row < source.rows; ++row)
      ASSERT_EQ(find_reach(built, source.row_ids[row]), find_reach(expected, source.row_ids[row])) << at;
    EXPECT_EQ(find_reach(built, 987654321987), kNoReach) << at;
  }
}

TEST(Reader, RowsOfSamplesBuildTheNetworkOfTheirIds) {
  const std::string samples = samples_folder();
  if (samples.empty()) GTEST_SKIP() << "no shared samples here";
  struct Sample {
    const char *path;
    bool numbered;  // the reader numbers the links of NHDPlusV2 flowlines
  };
  const Sample sources[] = {
      {"nhdplusv2_walker_gpkg/walker.gpkg", true},
      {"nhdplusv2_coastal_gpkg/coastal_example.gpkg", true},
      {"nhdplusv2_newhope_gpkg/new_hope.gpkg", true},
      {"nhdplusv2_cida_gpkg/cida_flowlines.gpkg", true},
      {"nhdplusv2_natseamless_gpkg/sample_natseamless.gpkg", true},
      {"nhdplushr_rondout_0202_gdb/NHDPlus_HR_1.gdb", false},
      {"meritbasins_bow_shp/bow_river_network_from_merit_hydro.shp", false},
  };
  for (const Sample &s : sources) expect_same_networks(s.path, samples + s.path, NativeOptions{}, s.numbered);
}

TEST(Reader, RowsOfFlowlinesOfEveryShapeBuildTheNetworkOfTheirIds) {
  struct Case {
    const char *name;
    const char *rows;  // COMID,FromNode,ToNode,Divergence,StartFlag
    bool numbered;
  };
  const Case cases[] = {
      // A divergence at node 2, a confluence at node 4, starts on 1 and 6.
      {"branching", "1,1,2,0,1\n2,2,4,1,0\n3,2,4,2,0\n4,4,5,0,0\n6,7,4,0,1\n", true},
      // Reaches named as to-ends before their own rows, and one of no link.
      {"late rows", "4,4,5,0,0\n2,2,4,1,0\n1,1,2,0,1\n9,90,91,0,0\n", true},
      // Ids beyond 32 bits, one reading as another at 32.
      {"wide", "4294967297,1,2,0,1\n1,2,3,0,0\n8589934593,3,9,0,0\n", true},
      // A reach standing twice: its rows are two, its id one.
      {"twice", "1,1,2,0,1\n2,2,3,0,0\n2,5,6,0,0\n", false},
  };
  ScratchDir dir;
  NativeOptions options;
  options.format = NativeFormat::kNhdPlusV2;
  for (const Case &c : cases) {
    const std::string path = dir.path + "f" + std::to_string(&c - cases) + ".csv";
    ASSERT_TRUE(write_file(path, std::string("COMID,FromNode,ToNode,Divergence,StartFlag\n") + c.rows));
    expect_same_networks(c.name, path, options, c.numbered);
  }
}

}  // namespace
