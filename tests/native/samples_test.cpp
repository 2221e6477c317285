// The shared samples imported: their counts as each sample describes them,
// their links against the sample's own attributes (the main downstream
// neighbour at level 0, every minor path entered at level 1, the starts),
// and N03 from every outlet of the imported table against the walk up the
// sample's own attributes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "native_support.h"
#include "test_support.h"

namespace {

// How the test reads a sample's own view of its network.
enum class Relation {
  kHydroseq,   // Hydroseq, DnHydroseq, DnMinorHyd, Divergence, StartFlag
  kNextDown,   // an id and the id of the reach downstream
  kUpstreamIds,  // up1..up4: the ids of the reaches upstream
};

struct Sample {
  const char *name;
  const char *source;   // under the samples folder
  const char *format;   // as import.txt names it
  int64_t reaches, links, divergences, outlets;
  int64_t starts;       // -1: one per StartFlag = 1
  bool lengths, areas;
  Relation relation;
  const char *attributes;  // the file holding the attributes, under the samples folder
  const char *layer;       // its layer ("" for the first)
  const char *id, *down;   // for kHydroseq the id field; for kNextDown the id and downstream fields
};

const Sample kSamples[] = {
    {"walker", "nhdplusv2_walker_gpkg/walker.gpkg", "nhdplusv2", 62, 61, 0, 1, -1, true, true,
     Relation::kHydroseq, "nhdplusv2_walker_gpkg/walker.gpkg", "", "comid", ""},
    {"coastal", "nhdplusv2_coastal_gpkg/coastal_example.gpkg", "nhdplusv2", 572, 578, 7, 1, -1,
     true, true, Relation::kHydroseq, "nhdplusv2_coastal_gpkg/coastal_example.gpkg", "", "comid",
     ""},
    {"new_hope", "nhdplusv2_newhope_gpkg/new_hope.gpkg", "nhdplusv2", 746, 831, 85, 1, -1, true,
     true, Relation::kHydroseq, "nhdplusv2_newhope_gpkg/new_hope.gpkg", "", "comid", ""},
    {"cida", "nhdplusv2_cida_gpkg/cida_flowlines.gpkg", "nhdplusv2", 333, 324, 0, 9, -1, true,
     true, Relation::kHydroseq, "nhdplusv2_cida_gpkg/cida_flowlines.gpkg", "", "comid", ""},
    {"natseamless", "nhdplusv2_natseamless_gpkg/sample_natseamless.gpkg", "nhdplusv2", 267, 278,
     12, 1, -1, true, true, Relation::kHydroseq,
     "nhdplusv2_natseamless_gpkg/sample_natseamless.gpkg", "NHDFlowline_Network", "comid", ""},
    {"tylerforks", "nhdplusv2_tylerforks_dbf/NHDPlus", "plusflow", 101, 101, 0, 6, -1, true,
     true, Relation::kHydroseq,
     "nhdplusv2_tylerforks_dbf/NHDPlus/NHDPlusAttributes/PlusFlowlineVAA.dbf", "", "comid", ""},
    {"tylerforks_plusflow_file", "nhdplusv2_tylerforks_dbf/NHDPlus/NHDPlusAttributes/PlusFlow.dbf",
     "plusflow", 101, 101, 0, 6, -1, true, true, Relation::kHydroseq,
     "nhdplusv2_tylerforks_dbf/NHDPlus/NHDPlusAttributes/PlusFlowlineVAA.dbf", "", "comid", ""},
    {"rondout", "nhdplushr_rondout_0202_gdb/NHDPlus_HR_1.gdb", "nhdplushr", 489, 510, 22, 2, 85,
     true, true, Relation::kHydroseq, "nhdplushr_rondout_0202_gdb/NHDPlus_HR_1.gdb",
     "NHDPlusFlowlineVAA", "nhdplusid", ""},
    {"laura", "nwm_routelink_laura/RouteLink_NWMv2.1.nc", "routelink", 18, 18, 0, 2, 4, true,
     false, Relation::kNextDown, "nwm_routelink_laura/RouteLink_NWMv2.1.nc", "", "link", "to"},
    {"bow", "meritbasins_bow_shp/bow_river_network_from_merit_hydro.shp", "merit", 51, 51, 0, 1,
     26, true, false, Relation::kNextDown,
     "meritbasins_bow_shp/bow_river_network_from_merit_hydro.shp", "", "comid", "nextdownid"},
    {"iceland", "meritbasins_iceland_dbf/riv_pfaf_27_MERIT_Hydro_v07_Basins_v01.dbf", "merit",
     1973, 1651, 0, 322, 1148, true, true, Relation::kUpstreamIds,
     "meritbasins_iceland_dbf/riv_pfaf_27_MERIT_Hydro_v07_Basins_v01.dbf", "", "comid", ""},
    {"iceland_folder", "meritbasins_iceland_dbf", "merit", 1973, 1651, 0, 322, 1148, true, true,
     Relation::kUpstreamIds,
     "meritbasins_iceland_dbf/riv_pfaf_27_MERIT_Hydro_v07_Basins_v01.dbf", "", "comid", ""},
};

// The sample's own view: its reaches, which lie downstream of which (main
// and minor), the minor-path reaches and the flagged starts.
struct OwnView {
  std::vector<int64_t> reaches;
  std::set<std::pair<int64_t, int64_t>> main_down, minor_down;
  std::set<int64_t> minor_reaches, starts, coastline;
};

OwnView own_view(const Sample &s, const std::string &samples) {
  OwnView view;
  const std::vector<Attributes> rows = attributes_of(samples + s.attributes, s.layer);
  if (s.relation == Relation::kHydroseq) {
    std::map<int64_t, int64_t> by_hydroseq;
    for (const Attributes &row : rows) by_hydroseq[id_of(row, "hydroseq")] = id_of(row, s.id);
    for (const Attributes &row : rows) {
      const int64_t id = id_of(row, s.id);
      view.reaches.push_back(id);
      const auto main = by_hydroseq.find(id_of(row, "dnhydroseq"));
      if (main != by_hydroseq.end()) view.main_down.insert({id, main->second});
      const auto minor = by_hydroseq.find(id_of(row, "dnminorhyd"));
      if (minor != by_hydroseq.end() && id_of(row, "dnminorhyd") != 0)
        view.minor_down.insert({id, minor->second});
      if (id_of(row, "divergence") == 2) view.minor_reaches.insert(id);
      if (id_of(row, "startflag") == 1) view.starts.insert(id);
      const auto ftype = row.find("ftype");
      if (ftype != row.end() && ftype->second == "Coastline") view.coastline.insert(id);
    }
    // The coastline's own VAAs hold no data: its Hydroseq ties no chain.
    for (auto it = view.main_down.begin(); it != view.main_down.end();)
      it = view.coastline.count(it->first) || view.coastline.count(it->second)
               ? view.main_down.erase(it) : std::next(it);
  } else if (s.relation == Relation::kNextDown) {
    for (const Attributes &row : rows) {
      view.reaches.push_back(id_of(row, s.id));
      if (id_of(row, s.down) != 0) view.main_down.insert({id_of(row, s.id), id_of(row, s.down)});
    }
  } else {
    for (const Attributes &row : rows) {
      view.reaches.push_back(id_of(row, "comid"));
      for (const char *up : {"up1", "up2", "up3", "up4"})
        if (id_of(row, up) != 0) view.main_down.insert({id_of(row, up), id_of(row, "comid")});
    }
  }
  return view;
}

// Every reach that drains to `outlet` over the view's links: the walk up.
std::set<int64_t> upstream_of(const OwnView &view, int64_t outlet) {
  std::multimap<int64_t, int64_t> up;
  for (const auto &[from, to] : view.main_down) up.insert({to, from});
  for (const auto &[from, to] : view.minor_down) up.insert({to, from});
  std::set<int64_t> found{outlet};
  std::vector<int64_t> pending{outlet};
  while (!pending.empty()) {
    const int64_t r = pending.back();
    pending.pop_back();
    const auto [begin, end] = up.equal_range(r);
    for (auto it = begin; it != end; ++it)
      if (found.insert(it->second).second) pending.push_back(it->second);
  }
  return found;
}

// The reaches of the view that nothing of the view lies downstream of.
std::vector<int64_t> outlets_of(const OwnView &view) {
  std::set<int64_t> has_down;
  for (const auto &[from, to] : view.main_down) has_down.insert(from);
  std::set<int64_t> in_view(view.reaches.begin(), view.reaches.end());
  std::vector<int64_t> outlets;
  for (int64_t r : view.reaches)
    if (!has_down.count(r) && !view.coastline.count(r)) outlets.push_back(r);
  for (const auto &[from, to] : view.main_down)
    if (!in_view.count(to)) outlets.push_back(to);
  std::sort(outlets.begin(), outlets.end());
  outlets.erase(std::unique(outlets.begin(), outlets.end()), outlets.end());
  return outlets;
}

// The line "NAME: N" of import.txt, as a number; -1 when it is not there.
int64_t report_count(const std::string &report, const std::string &name) {
  const std::string key = "\r\n" + name + ": ";
  const size_t at = report.find(key);
  return at == std::string::npos ? -1 : std::stoll(report.substr(at + key.size()));
}

int32_t as_call_reads(int64_t id) { return static_cast<int32_t>(static_cast<uint32_t>(id)); }

// How many outlets of a sample are walked by a call each (all are by batch).
constexpr size_t kCalledOutlets = 25;

// Checks that a walk from `outlet` found what the view expects. A reach
// that the attribute table does not hold (a flow row from beyond the
// extract) is walked from the links alone, so it is let by.
void expect_same_walk(const OwnView &view, int64_t outlet, const std::set<int64_t> &walked,
                      const std::set<int64_t> &expected, const char *through) {
  std::set<int64_t> held;
  for (int64_t r : view.reaches) held.insert(as_call_reads(r));
  std::vector<int64_t> only_walked, only_expected;
  for (int64_t r : walked)
    if (!expected.count(r) && held.count(r)) only_walked.push_back(r);
  std::set_difference(expected.begin(), expected.end(), walked.begin(), walked.end(),
                      std::back_inserter(only_expected));
  EXPECT_TRUE(only_walked.empty() && only_expected.empty())
      << "N03 through " << through << " from " << outlet << ": " << only_walked.size()
      << " reaches walked alone (first " << (only_walked.empty() ? 0 : only_walked[0]) << "), "
      << only_expected.size() << " expected alone (first "
      << (only_expected.empty() ? 0 : only_expected[0]) << ")";
}

void PrintTo(const Sample &sample, std::ostream *out) { *out << sample.name; }

class SampleImport : public ::testing::TestWithParam<Sample> {};

TEST_P(SampleImport, GivesTheLinksItsSourceDescribes) {
  const Sample &s = GetParam();
  const std::string samples = samples_folder();
  if (samples.empty()) GTEST_SKIP() << "no shared samples on this machine";
  ScratchDir dir;
  const std::string out = dir.path + "out/";
  const CliRun run = run_cli(dir, {"import", samples + s.source, "--out", out});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string report = read_file(out + "import.txt");
  EXPECT_NE(report.find("\r\nformat: " + std::string(s.format) + "\r\n"), std::string::npos)
      << report;
  EXPECT_EQ(file_exists(out + "lengths.txt"), s.lengths);
  EXPECT_EQ(file_exists(out + "areas.txt"), s.areas);
  const std::string dflow = read_file(out + "dflow.txt");
  ASSERT_EQ(dflow.rfind("from_id,to_id,branch_level,flow_code\r\n", 0), 0u);
  const std::vector<ImportedLink> links = links_of(dflow);

  const OwnView view = own_view(s, samples);
  int64_t reach_links = 0, starts = 0;
  std::set<int64_t> started;
  std::map<std::pair<int64_t, int64_t>, int32_t> level_of;
  for (const ImportedLink &link : links) {
    if (link.from == 0) {
      ++starts;
      started.insert(link.to);
      EXPECT_EQ(link.code, 714) << "start of " << link.to;
    } else {
      ++reach_links;
      level_of[{link.from, link.to}] = link.level;
    }
  }
  EXPECT_EQ(reach_links, s.links);
  EXPECT_EQ(report_count(report, "reaches"), s.reaches);
  EXPECT_EQ(report_count(report, "divergences"), s.divergences);
  EXPECT_EQ(report_count(report, "outlets"), s.outlets);
  EXPECT_EQ(starts, s.starts >= 0 ? s.starts : static_cast<int64_t>(view.starts.size()));
  for (int64_t flagged : view.starts) EXPECT_TRUE(started.count(flagged)) << "start " << flagged;

  for (const auto &pair : view.main_down) {
    const auto found = level_of.find(pair);
    ASSERT_NE(found, level_of.end()) << "main link " << pair.first << " -> " << pair.second;
    EXPECT_EQ(found->second, 0) << "main link " << pair.first << " -> " << pair.second;
  }
  for (const auto &pair : view.minor_down)
    EXPECT_TRUE(level_of.count(pair)) << "minor link " << pair.first << " -> " << pair.second;
  for (int64_t minor : view.minor_reaches) {
    int entered = 0;
    for (const ImportedLink &link : links)
      if (link.to == minor && link.from != 0) {
        ++entered;
        EXPECT_EQ(link.level, 1) << link.from << " -> " << minor;
      }
    EXPECT_GT(entered, 0) << "minor path " << minor << " is never entered";
  }
  for (const ImportedLink &link : links) {
    if (view.coastline.count(link.from) || view.coastline.count(link.to)) {
      EXPECT_EQ(link.code, 714) << link.from << " -> " << link.to;
    }
  }

  // N03 from every outlet of the sample's own view: through the call for
  // the first kCalledOutlets of them, through batch (each start as a fresh
  // call) for all.
  ASSERT_TRUE(write_file(dir.path + "v_dflow.txt", dflow));
  const std::vector<int64_t> outlets = outlets_of(view);
  std::map<int64_t, std::set<int64_t>> batch_walks;
  std::string outlet_lines;
  for (int64_t outlet : outlets) outlet_lines += std::to_string(as_call_reads(outlet)) + "\n";
  ASSERT_TRUE(write_file(dir.path + "outlets.txt", outlet_lines));
  const CliRun batch = run_cli(dir, {"batch", "--table", dir.path + "v_dflow.txt", "--checks",
                                     "N03", "--starts", dir.path + "outlets.txt"});
  ASSERT_EQ(batch.status, 0) << batch.err;
  EXPECT_NE(batch.err.find(", 0 with NAVIGATION ERROR"), std::string::npos) << batch.err;
  std::istringstream rows(batch.out);
  std::string row;
  std::getline(rows, row);
  ASSERT_EQ(row, "start_id,com_id");
  while (std::getline(rows, row)) {
    const size_t comma = row.find(',');
    batch_walks[std::stoll(row.substr(0, comma))].insert(std::stoll(row.substr(comma + 1)));
  }
  for (size_t k = 0; k < outlets.size(); ++k) {
    const int64_t outlet = outlets[k];
    std::set<int64_t> expected;
    for (int64_t r : upstream_of(view, outlet)) expected.insert(as_call_reads(r));
    expect_same_walk(view, outlet, batch_walks[as_call_reads(outlet)], expected, "batch");
    if (k >= kCalledOutlets) continue;
    const std::string request =
        "N03`" + std::to_string(as_call_reads(outlet)) + "`n03`v_`none`" + dir.path;
    const CliRun walk = run_cli(dir, {request});
    ASSERT_EQ(walk.status, 0) << request << "\n" << walk.err;
    std::istringstream results(read_file(dir.path + "v_results.txt"));
    std::string line;
    std::getline(results, line);
    ASSERT_EQ(line, "\"com_id\"\r");
    std::set<int64_t> walked;
    while (std::getline(results, line)) walked.insert(std::stoll(line));
    expect_same_walk(view, outlet, walked, expected, "the call");
    EXPECT_EQ(read_file(dir.path + "n03.out").find("NAVIGATION ERROR"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Shared, SampleImport, ::testing::ValuesIn(kSamples),
                         [](const auto &sample) { return std::string(sample.param.name); });

// NHDPlus HR keeps its 14-digit ids as doubles: they come through whole,
// to the last digit, as its source gives their range.
TEST(SampleIds, NhdPlusHrIdsComeThroughExactly) {
  const std::string samples = samples_folder();
  if (samples.empty()) GTEST_SKIP() << "no shared samples on this machine";
  ScratchDir dir;
  const CliRun run = run_cli(dir, {"import", samples + "nhdplushr_rondout_0202_gdb/NHDPlus_HR_1.gdb",
                                   "--out", dir.path + "out"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::set<int64_t> ids;
  for (const ImportedLink &link : links_of(read_file(dir.path + "out/dflow.txt")))
    for (int64_t id : {link.from, link.to})
      if (id != 0) ids.insert(id);
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(*ids.begin(), 10000700001544);
  EXPECT_EQ(*ids.rbegin(), 10000700070447);
  // The 488 flowlines in the network (the one with InNetwork 0 is in no
  // flow row) and the flow row's id from beyond the extract.
  EXPECT_EQ(ids.size(), 489u);
  EXPECT_FALSE(ids.count(10000700047982));
  EXPECT_TRUE(ids.count(10000700002795));
}

}  // namespace
