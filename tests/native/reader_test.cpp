// The reader as the commands call it: records as the flow-table loader
// yields them, values by id, the report's counts, and errors as one line.
#include <gtest/gtest.h>

#include "native/native.h"
#include "test_support.h"

namespace {

std::vector<ReachValue> values(std::initializer_list<ReachValue> list) { return list; }

bool same(const std::vector<ReachValue> &a, const std::vector<ReachValue> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id || a[i].value != b[i].value) return false;
  return true;
}

TEST(Reader, YieldsRecordsAndValuesByIdAsTheLoaderWould) {
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir.path + "r.csv",
                         "HYRIV_ID,NEXT_DOWN,LENGTH_KM,CATCH_SKM\n"
                         "20,0,1,10\n21,20,2,11\n4294967317,20,3,12\n"));
  NativeNetwork network;
  std::string error;
  ASSERT_TRUE(read_native_network(dir.path + "r.csv", NativeOptions{}, network, error)) << error;
  const FlowRecords &r = network.records;
  // 20 is entered, so it starts nothing, and leaves for no reach. The
  // long id is 2^32 + 21: a call would read it as 21.
  const int64_t expected_from[] = {0, 21, 0, 4294967317};
  const int64_t expected_to[] = {21, 20, 4294967317, 20};
  ASSERT_EQ(r.count, 4) << "links";
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.from_id[static_cast<size_t>(i)], expected_from[i]) << i;
    EXPECT_EQ(r.to_id[static_cast<size_t>(i)], expected_to[i]) << i;
    EXPECT_EQ(r.branch_level[static_cast<size_t>(i)], 0) << i;
    EXPECT_EQ(r.flow_code[static_cast<size_t>(i)], expected_from[i] == 0 ? 714 : 709) << i;
  }
  EXPECT_TRUE(network.has_lengths);
  EXPECT_TRUE(same(network.lengths, values({{20, 1}, {21, 2}, {4294967317, 3}})));
  EXPECT_TRUE(network.has_areas);
  EXPECT_TRUE(same(network.areas, values({{20, 10}, {21, 11}, {4294967317, 12}})));
  const NativeReport &report = network.report;
  EXPECT_EQ(report.format, "hydrorivers");
  EXPECT_EQ(report.reaches, 3);
  EXPECT_EQ(report.starts, 2);
  EXPECT_EQ(report.outlets, 1);
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_EQ(report.warnings[0], "id 4294967317 lies outside 32 bits: a call reads it as 21");
}

TEST(Reader, SaysWhyItReadsNothing) {
  ScratchDir dir;
  NativeNetwork network;
  std::string error;
  EXPECT_FALSE(read_native_network(dir.path + "none.gpkg", NativeOptions{}, network, error));
  EXPECT_EQ(error, "cannot open " + dir.path + "none.gpkg: no such file or folder");
  EXPECT_EQ(network.records.count, 0);
  NativeOptions fields;
  fields.format = NativeFormat::kFields;
  fields.fields.to = "to";
  EXPECT_FALSE(read_native_network(dir.path, fields, network, error));
  EXPECT_EQ(error, "a table of another layout needs --to and one of --id and --from");
}

TEST(Reader, FormatNamesReadBack) {
  EXPECT_TRUE(native_reader_available());
  for (NativeFormat format :
       {NativeFormat::kAuto, NativeFormat::kNhdPlusV2, NativeFormat::kPlusFlow,
        NativeFormat::kNhdPlusHr, NativeFormat::kRouteLink, NativeFormat::kMerit,
        NativeFormat::kHydroRivers, NativeFormat::kFields}) {
    NativeFormat back = NativeFormat::kAuto;
    ASSERT_TRUE(parse_native_format(native_format_name(format), back)) << native_format_name(format);
    EXPECT_EQ(back, format);
  }
  NativeFormat unknown = NativeFormat::kMerit;
  EXPECT_FALSE(parse_native_format("MERIT", unknown));
  EXPECT_EQ(unknown, NativeFormat::kMerit);
}

}  // namespace
