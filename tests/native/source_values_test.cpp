// --lengths source and --areas source hand the source's values to the
// network's reaches as numbers: what they give must be what reading back
// the text of the imported lengths.txt and areas.txt gives, bit for bit,
// errors and warnings included.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "native_support.h"
#include "table_source.h"
#include "test_support.h"

namespace {

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The network and source of `path` as distance reads them, at `id_width`
// bits (0 for the width the source needs); a table made here is named a
// HydroRIVERS table, as a .csv is otherwise a flow table.
void load(const std::string &path, int id_width, Network &net, CommandTable &table) {
  SourceOptions options;
  if (path.ends_with(".csv")) {
    options.native.format = NativeFormat::kHydroRivers;
    options.layout_given = true;
  }
  ASSERT_EQ(load_command_network("distance", path, options, id_width, net, table), 0) << path;
  ASSERT_TRUE(table.is_source) << path;
}

// The lengths by number and by text, compared.
void expect_lengths_as_text(const std::string &what, const CommandTable &table, const Network &net,
                            const LengthRules &rules) {
  ReachLengths by_number, by_text;
  const bool number_read = source_reach_lengths(table, net, rules, by_number);
  std::string text;
  ASSERT_EQ(source_values_text("distance", table, "lengths", text), 0) << what;
  const bool text_read = read_reach_lengths(text.data(), text.size(), net, rules, by_text);
  EXPECT_EQ(number_read, text_read) << what;
  EXPECT_EQ(by_number.error, by_text.error) << what;
  EXPECT_TRUE(same_bits(by_number.length, by_text.length)) << what;
  EXPECT_EQ(by_number.warnings, by_text.warnings) << what;
  EXPECT_EQ(by_number.zeroed, by_text.zeroed) << what;
  EXPECT_EQ(by_number.unknown_ids, by_text.unknown_ids) << what;
  EXPECT_EQ(by_number.first_unknown_id, by_text.first_unknown_id) << what;
  EXPECT_EQ(by_number.first_unknown_line, by_text.first_unknown_line) << what;
}

// The lengths or areas as attributes reads them, by number and by text, compared.
void expect_values_as_text(const std::string &what, const CommandTable &table, const Network &net,
                           const char *kind) {
  ReachValues by_number, by_text;
  const bool number_read = source_reach_values(table, net, kind, by_number);
  std::string text;
  ASSERT_EQ(source_values_text("attributes", table, kind, text), 0) << what;
  const bool text_read = read_reach_values(text.data(), text.size(), net,
                                           std::string(kind) == "lengths" ? "length" : "area", by_text);
  EXPECT_EQ(number_read, text_read) << what << " " << kind;
  EXPECT_EQ(by_number.error, by_text.error) << what << " " << kind;
  EXPECT_TRUE(same_bits(by_number.value, by_text.value)) << what << " " << kind;
  EXPECT_EQ(by_number.unknown_ids, by_text.unknown_ids) << what << " " << kind;
  EXPECT_EQ(by_number.first_unknown_id, by_text.first_unknown_id) << what << " " << kind;
  EXPECT_EQ(by_number.first_unknown_line, by_text.first_unknown_line) << what << " " << kind;
}

// Every value of the source at `path` by number and by text, compared;
// the source has lengths, or areas, or both.
void expect_all_as_text(const std::string &what, const std::string &path, int id_width) {
  Network net;
  CommandTable table;
  load(path, id_width, net, table);
  EXPECT_TRUE(table.source.has_lengths || table.source.has_areas) << what;
  if (table.source.has_lengths) {
    for (const bool lenient : {false, true}) {
      LengthRules rules;
      rules.missing_as_zero = lenient;
      expect_lengths_as_text(what + (lenient ? " (lenient)" : ""), table, net, rules);
    }
    expect_values_as_text(what, table, net, "lengths");
  }
  if (table.source.has_areas) expect_values_as_text(what, table, net, "areas");
}

TEST(SourceValues, EverySampleGivesWhatItsTextGives) {
  const std::string samples = samples_folder();
  if (samples.empty()) GTEST_SKIP() << "no shared samples here";
  const char *const sources[] = {
      "nhdplusv2_walker_gpkg/walker.gpkg",
      "nhdplusv2_coastal_gpkg/coastal_example.gpkg",
      "nhdplusv2_newhope_gpkg/new_hope.gpkg",
      "nhdplusv2_cida_gpkg/cida_flowlines.gpkg",
      "nhdplusv2_natseamless_gpkg/sample_natseamless.gpkg",
      "nhdplusv2_tylerforks_dbf/NHDPlus",
      "nhdplushr_rondout_0202_gdb/NHDPlus_HR_1.gdb",
      "nwm_routelink_laura/RouteLink_NWMv2.1.nc",
      "meritbasins_bow_shp/bow_river_network_from_merit_hydro.shp",
      "meritbasins_iceland_dbf/riv_pfaf_27_MERIT_Hydro_v07_Basins_v01.dbf",
  };
  for (const char *source : sources)
    for (const int width : {0, 32}) expect_all_as_text(source + std::string(" at ") + std::to_string(width), samples + source, width);
}

// Sources whose values the readers of the text have rules for: the
// hand-over must give what those rules give.
TEST(SourceValues, ValuesTheTextsRulesJudgeGiveWhatTheTextGives) {
  struct Case {
    const char *name;
    const char *rows;  // HYRIV_ID,NEXT_DOWN,LENGTH_KM,CATCH_SKM
    int id_width;
  };
  const Case cases[] = {
      {"plain", "20,0,1.5,10\n21,20,2,11\n22,20,0.1,0\n", 0},
      {"greatest", "20,0,1e308,1.7976931348623157e308\n21,20,2,11\n", 0},
      {"negative", "20,0,1.5,10\n21,20,-2,11\n22,20,0.1,-1\n", 0},
      {"minus zero", "20,0,-0,10\n21,20,2,-0\n", 0},
      {"below the normal range", "20,0,4.9e-324,10\n21,20,2,2.2250738585072e-309\n", 0},
      {"smallest normal", "20,0,2.2250738585072014e-308,10\n21,20,2,11\n", 0},
      {"to beyond the source", "20,0,1.5,10\n21,99,2,11\n", 0},
      {"wrapped onto another", "20,0,1.5,10\n21,20,2,11\n4294967317,20,3,12\n", 32},
      {"wide, read wide", "20,0,1.5,10\n21,20,2,11\n4294967317,20,3,12\n", 0},
  };
  ScratchDir dir;
  for (const Case &c : cases) {
    const std::string path = dir.path + "r" + std::to_string(&c - cases) + ".csv";
    ASSERT_TRUE(write_file(path, std::string("HYRIV_ID,NEXT_DOWN,LENGTH_KM,CATCH_SKM\n") + c.rows));
    Network net;
    CommandTable table;
    load(path, c.id_width, net, table);
    ASSERT_TRUE(table.source.has_lengths && table.source.has_areas) << c.name;
    expect_all_as_text(c.name, path, c.id_width);
  }
}

// The hand-over's own answer, where the text's is known: each reach's
// value, ids beyond the network counted.
TEST(SourceValues, PlainValuesStandByReach) {
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir.path + "r.csv",
                         "HYRIV_ID,NEXT_DOWN,LENGTH_KM,CATCH_SKM\n20,0,1.5,10\n21,20,0.1,11\n"));
  Network net;
  CommandTable table;
  load(dir.path + "r.csv", 0, net, table);
  ReachLengths lengths;
  ASSERT_TRUE(source_reach_lengths(table, net, LengthRules{}, lengths)) << lengths.error;
  ASSERT_EQ(lengths.length.size(), net.slots);
  EXPECT_EQ(lengths.length[find_reach(net, 20)], 1.5);
  EXPECT_EQ(lengths.length[find_reach(net, 21)], 0.1);
  EXPECT_EQ(lengths.unknown_ids, 0);
  ReachValues areas;
  ASSERT_TRUE(source_reach_values(table, net, "areas", areas)) << areas.error;
  EXPECT_EQ(areas.value[find_reach(net, 20)], 10);
  EXPECT_EQ(areas.value[find_reach(net, 21)], 11);
}

}  // namespace
