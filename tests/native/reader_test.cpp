// The reader as the commands call it: records as the flow-table loader
// yields them, values by id, the report's counts, and errors as one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gdal.h>
#include <gdal_utils.h>

#include "base/short_decimal.h"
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

// Sets MARVOT_THREADS for the life of the object, and puts back what was.
class ThreadsSetTo {
 public:
  explicit ThreadsSetTo(const char *count) {
    const char *was = std::getenv("MARVOT_THREADS");
    had_ = was != nullptr;
    if (had_) was_ = was;
    setenv("MARVOT_THREADS", count, 1);
  }
  ~ThreadsSetTo() {
    if (had_)
      setenv("MARVOT_THREADS", was_.c_str(), 1);
    else
      unsetenv("MARVOT_THREADS");
  }

 private:
  bool had_ = false;
  std::string was_;
};

// NHDPlusV2 flowlines of a binary tree, enough rows for several of GDAL's
// batches and several slices of node matching: every third reach a minor
// path, every 97th on the coast, a reach standing twice. `bad_rows` get no
// COMID.
std::string tree_flowlines(int reaches, std::initializer_list<int> bad_rows) {
  std::string text = "COMID,FromNode,ToNode,Divergence,StartFlag,FCODE,LENGTHKM,AreaSqKM\n";
  for (int i = 1; i <= reaches; ++i) {
    const bool bad = std::find(bad_rows.begin(), bad_rows.end(), i) != bad_rows.end();
    const int comid = i == reaches ? 1017 : 1000 + i;
    text += (bad ? std::string() : std::to_string(comid)) + "," + std::to_string(i) + "," +
            std::to_string(i / 2) + "," + (i % 3 == 0 ? "2" : "0") + "," +
            (2 * i > reaches ? "1" : "0") + "," + (i % 97 == 0 ? "56600" : "46006") + "," +
            std::to_string(i % 50) + ".25," + std::to_string(i % 7) + ".5\n";
  }
  return text;
}

bool same_network(const NativeNetwork &a, const NativeNetwork &b) {
  const FlowRecords &x = a.records, &y = b.records;
  if (x.count != y.count) return false;
  for (size_t i = 0; i < static_cast<size_t>(x.count); ++i)
    if (x.from_id[i] != y.from_id[i] || x.to_id[i] != y.to_id[i] ||
        x.branch_level[i] != y.branch_level[i] || x.flow_code[i] != y.flow_code[i])
      return false;
  const NativeReport &p = a.report, &q = b.report;
  return same(a.lengths, b.lengths) && same(a.areas, b.areas) && p.used == q.used &&
         p.reaches == q.reaches && p.links == q.links && p.starts == q.starts &&
         p.minor_links == q.minor_links && p.divergences == q.divergences &&
         p.outlets == q.outlets && p.without_length == q.without_length &&
         p.warnings == q.warnings;
}

// The CSV table `csv` as the GeoPackage `gpkg`, its layer and fields as
// they are, and the count of features its contents table gives set to
// `counted` (0: the true count): GDAL takes that count as the layer's,
// and the reader makes its room by it.
bool geopackage_of(const std::string &csv, const std::string &gpkg, int counted) {
  GDALAllRegister();
  GDALDatasetH source = GDALOpenEx(csv.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  if (source == nullptr) return false;
  char format[] = "-f", driver[] = "GPKG";
  char *argv[] = {format, driver, nullptr};
  GDALVectorTranslateOptions *options = GDALVectorTranslateOptionsNew(argv, nullptr);
  GDALDatasetH made = GDALVectorTranslate(gpkg.c_str(), nullptr, 1, &source, options, nullptr);
  GDALVectorTranslateOptionsFree(options);
  GDALClose(source);
  if (made == nullptr) return false;
  if (counted > 0) {
    const std::string sql =
        "UPDATE gpkg_ogr_contents SET feature_count = " + std::to_string(counted);
    GDALDatasetReleaseResultSet(made, GDALDatasetExecuteSQL(made, sql.c_str(), nullptr, nullptr));
  }
  GDALClose(made);
  return true;
}

// The same flowlines as a CSV table (which GDAL does not count ahead) and
// as GeoPackages counted truly, short and long: the rows set in place by
// their number on the threads fill exactly the room made for them.
const int kTreeRows = 150000;
const std::vector<std::pair<const char *, int>> kCountedAs = {
    {"f.csv", 0}, {"true.gpkg", 0}, {"short.gpkg", 1000}, {"long.gpkg", kTreeRows + 70000}};

TEST(Reader, EveryThreadCountGivesTheSame) {
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir.path + "f.csv", tree_flowlines(kTreeRows, {})));
  for (const auto &[name, counted] : kCountedAs) {
    if (std::string(name) != "f.csv") {
      ASSERT_TRUE(geopackage_of(dir.path + "f.csv", dir.path + name, counted)) << name;
    }
  }
  NativeNetwork one;
  std::string error;
  {
    ThreadsSetTo threads("1");
    ASSERT_TRUE(read_native_network(dir.path + "f.csv", NativeOptions{}, one, error)) << error;
  }
  ASSERT_EQ(one.report.reaches, 149999);
  const std::vector<std::string> warnings = {"reach 1017 stands twice in the reach table",
                                             "reach 1017 has a second length, passed over",
                                             "reach 1017 has a second area, passed over"};
  EXPECT_EQ(one.report.warnings, warnings);
  for (const auto &[name, counted] : kCountedAs)
    for (const char *count : {"1", "2", "3", "8"}) {
      ThreadsSetTo threads(count);
      NativeNetwork many;
      ASSERT_TRUE(read_native_network(dir.path + name, NativeOptions{}, many, error)) << name << ", " << count << " threads: " << error;
      EXPECT_TRUE(same_network(one, many)) << name << ", " << count << " threads";
    }
}

// Rows of different batches fail on different threads: the error is the
// first in the layer's order, whichever thread finds its row first.
TEST(Reader, TheFirstBadRowIsTheOneReportedOnEveryThreadCount) {
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir.path + "f.csv", tree_flowlines(kTreeRows, {70001, 140001})));
  for (const auto &[name, counted] : kCountedAs) {
    if (std::string(name) != "f.csv") {
      ASSERT_TRUE(geopackage_of(dir.path + "f.csv", dir.path + name, counted)) << name;
    }
    for (const char *count : {"1", "2", "8"}) {
      ThreadsSetTo threads(count);
      NativeNetwork network;
      std::string error;
      EXPECT_FALSE(read_native_network(dir.path + name, NativeOptions{}, network, error));
      EXPECT_EQ(error, "layer f, feature 70001: COMID is null") << name << ", " << count << " threads";
      EXPECT_EQ(network.records.count, 0);
    }
  }
}

// A flow table beside its reach table: links between reaches, from ids
// and to-ids that are no reach, starts, a reach standing twice. Each case
// counts and warns as the import report tells, whichever side of the
// reach table its links' ends lie.
struct EndsCase {
  const char *name;
  const char *flow;  // PlusFlow rows
  const char *vaa;   // PlusFlowlineVAA rows: ComID, LengthKM
  int64_t divergences, outlets, without_length;
  std::vector<std::string> warnings;
};

TEST(Reader, CountsAndWarnsOfLinksWhereverTheirEndsLie) {
  const char *const kFourReaches = "1,1\n2,2\n3,3\n4,4\n";
  const std::vector<EndsCase> cases = {
      {"a link twice between reaches, beside a divergence",
       "1,2,709\n1,2,709\n1,3,709\n2,4,709\n3,4,709\n", kFourReaches, 1, 1, 0,
       {"duplicate link 1 -> 2, 2 times"}},
      {"a from-id that is no reach, leaving for two reaches, one twice",
       "8,1,709\n8,2,709\n8,1,709\n1,4,709\n2,4,709\n3,4,709\n", kFourReaches, 1, 1, 1,
       {"duplicate link 8 -> 1, 2 times"}},
      {"a reach leaving for a reach and for a to-id beyond the source",
       "1,9,709\n1,2,709\n2,4,709\n3,4,709\n", kFourReaches, 1, 2, 1,
       {"to-id 9 (from 1) is not a reach of the source: it is an outlet"}},
      {"starts twice, into a reach and beyond the source",
       "0,1,712\n0,1,712\n0,9,712\n0,9,712\n1,4,709\n2,4,709\n3,4,709\n", kFourReaches, 0, 2, 1,
       {"duplicate link 0 -> 1, 2 times", "duplicate link 0 -> 9, 2 times",
        "to-id 9 (from 0) is not a reach of the source: it is an outlet"}},
      {"a reach standing twice, with a from-id beyond the source",
       "1,2,709\n2,3,709\n3,9,709\n4,3,709\n4,1,709\n", "1,1\n2,2\n2,5\n3,3\n", 1, 1, 2,
       {"reach 2 stands twice in the reach table", "reach 2 has a second length, passed over",
        "to-id 9 (from 3) is not a reach of the source: it is an outlet"}},
  };
  for (const EndsCase &c : cases) {
    ScratchDir dir;
    ASSERT_TRUE(write_file(dir.path + "nhd/PlusFlow.csv",
                           std::string("FROMCOMID,TOCOMID,DIRECTION\n") + c.flow));
    std::string vaa = "ComID,Divergence,StartFlag,LengthKM\n";
    for (const char *row = c.vaa; *row != '\0';) {
      const char *comma = std::strchr(row, ',');
      const char *end = std::strchr(row, '\n');
      vaa += std::string(row, comma) + ",0,0" + std::string(comma, end + 1);
      row = end + 1;
    }
    ASSERT_TRUE(write_file(dir.path + "nhd/PlusFlowlineVAA.csv", vaa));
    NativeNetwork network;
    std::string error;
    ASSERT_TRUE(read_native_network(dir.path + "nhd", NativeOptions{}, network, error)) << error;
    const NativeReport &r = network.report;
    EXPECT_EQ(r.divergences, c.divergences) << c.name;
    EXPECT_EQ(r.outlets, c.outlets) << c.name;
    EXPECT_EQ(r.without_length, c.without_length) << c.name;
    EXPECT_EQ(r.warnings, c.warnings) << c.name;
  }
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

namespace {

// Room for `n` links, their fields to be filled.
FlowRecords records_of(size_t n) {
  FlowRecords records;
  records.from_id.reset(new int64_t[n]);
  records.to_id.reset(new int64_t[n]);
  records.branch_level.reset(new int32_t[n]);
  records.flow_code.reset(new int32_t[n]);
  records.count = static_cast<int64_t>(n);
  return records;
}

}  // namespace

// The tables import writes, formatted in slices on the threads: a table of
// many slices, its ids wide and negative, equals the text written row by row.
TEST(SourceText, ManySlicesJoinInTheirOrder) {
  const size_t n = 200003;
  FlowRecords records = records_of(n);
  std::vector<ReachValue> values(n);
  std::string links = "from_id,to_id,branch_level,flow_code\r\n", lengths = "reach_id,length\r\n";
  for (size_t i = 0; i < n; ++i) {
    const int64_t id = static_cast<int64_t>(i * 7919) - 100000 + (i % 3 == 0 ? 40000000000000 : 0);
    records.from_id[i] = id;
    records.to_id[i] = id + 1;
    records.branch_level[i] = static_cast<int32_t>(i % 2);
    records.flow_code[i] = i % 5 == 0 ? 714 : 709;
    values[i] = {id, static_cast<double>(i) / 7.0};
    links += std::to_string(id) + "," + std::to_string(id + 1) + "," + std::to_string(i % 2) + "," +
             (i % 5 == 0 ? "714" : "709") + "\r\n";
    char shortest[32];
    const auto end = std::to_chars(shortest, shortest + sizeof shortest, values[i].value).ptr;
    lengths += std::to_string(id) + "," + std::string(shortest, end) + "\r\n";
  }
  EXPECT_EQ(flow_table_text(records), links);
  EXPECT_EQ(reach_values_text("reach_id,length", values), lengths);
}

// Every row at its longest (the least int64 ids and int32 codes, values
// whose shortest form takes 24 characters), over more than one slice: each
// piece holds its rows whole, and the pieces joined are the text.
TEST(SourceText, LongestRowsFitTheirPieces) {
  const size_t n = 70001;
  const int64_t least = std::numeric_limits<int64_t>::min();
  const int32_t least_code = std::numeric_limits<int32_t>::min();
  const double longest = -1.2345678901234567e-300;
  FlowRecords records = records_of(n);
  std::vector<ReachValue> values(n, ReachValue{least, longest});
  std::fill_n(records.from_id.get(), n, least);
  std::fill_n(records.to_id.get(), n, least);
  std::fill_n(records.branch_level.get(), n, least_code);
  std::fill_n(records.flow_code.get(), n, least_code);
  const std::string id = std::to_string(least), code = std::to_string(least_code);
  ASSERT_EQ(id.size(), 20u);
  ASSERT_EQ(code.size(), 11u);
  char shortest[32];
  const std::string value(shortest, std::to_chars(shortest, shortest + sizeof shortest, longest).ptr);
  ASSERT_EQ(value.size(), 24u);
  std::string links = "from_id,to_id,branch_level,flow_code\r\n", areas = "reach_id,area\r\n";
  for (size_t i = 0; i < n; ++i) {
    links += id + "," + id + "," + code + "," + code + "\r\n";
    areas += id + "," + value + "\r\n";
  }
  const TextPieces link_pieces = flow_table_pieces(records);
  EXPECT_GT(link_pieces.size(), 2u);
  EXPECT_EQ(joined_text(link_pieces), links);
  EXPECT_EQ(joined_text(reach_values_pieces("reach_id,area", values)), areas);
}

// The short path for values of few decimals writes what to_chars writes,
// and declines every value whose shortest form it does not write: the
// edges of its range, values of seven decimals or more, sums whose binary
// form has no short decimal, every thousandth up to 10^4 and random
// doubles of every magnitude.
TEST(SourceText, ShortDecimalsAreTheShortestForm) {
  const auto shortest = [](double v) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
  };
  size_t written = 0;
  const auto check = [&](double v) {
    char text[32];
    const char *end = put_short_decimal(text, v);
    if (end == nullptr) return;
    ++written;
    ASSERT_EQ(std::string(text, static_cast<size_t>(end - text)), shortest(v)) << "value " << shortest(v);
  };
  const double edges[] = {0.001, 0.0009999999999999998, 0.0001, 0.00125, 0.002, 0.1, 0.5, 1, 7.05,
                          9999.999, 9999.999999, 9999.9999999, 1e4, 1e4 - 1e-9, 1234.5, 1000,
                          0.1 + 0.2, 1.0 / 3, 2.0 / 3, 0.3, 5e-3, 123.456789, 0.000999, -1.5,
                          -0.0, 0.0, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(), 4503599627370497.0};
  for (double v : edges) check(v);
  EXPECT_EQ(put_short_decimal(std::array<char, 32>{}.data(), 0.1 + 0.2), nullptr);
  EXPECT_EQ(put_short_decimal(std::array<char, 32>{}.data(), 1e4), nullptr);
  EXPECT_EQ(put_short_decimal(std::array<char, 32>{}.data(), 1.2345678), nullptr);
  for (int64_t k = 1; k < 10000000; k += 7) check(static_cast<double>(k) / 1000.0);
  std::mt19937_64 draw(18);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 300000; ++i) {
    const double tens[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    const double scale = tens[i % 9];
    check(std::round(unit(draw) * 1e4 * scale) / scale);
    check(std::ldexp(unit(draw), static_cast<int>(i % 40) - 12));
  }
  // Most of what it was given it wrote itself.
  EXPECT_GT(written, 1500000u);
}

namespace {

// A sink that keeps what it is given, and refuses from its `refuse_at`th
// piece on (counted from 1; 0 never).
class KeptText : public TextSink {
 public:
  explicit KeptText(size_t refuse_at = 0) : refuse_at_(refuse_at) {}
  bool write(const char *bytes, size_t size) override {
    if (refuse_at_ != 0 && ++pieces_ >= refuse_at_) return false;
    text.append(bytes, size);
    return true;
  }
  std::string text;

 private:
  size_t refuse_at_, pieces_ = 0;
};

}  // namespace

// The tables streamed to their sinks, slice by slice from a few buffers on
// every thread count, are the texts formatted whole: three tables of many
// slices at once (their slices interleaved), one without a row, and a
// sink that refuses part-way, which stops only its own table.
TEST(SourceText, StreamedTablesAreTheirTexts) {
  const size_t n = 100003;
  FlowRecords records = records_of(n);
  std::vector<ReachValue> lengths(n / 3), areas;
  for (size_t i = 0; i < n; ++i) {
    records.from_id[i] = static_cast<int64_t>(i * 104729) - 5000000;
    records.to_id[i] = i % 7 == 0 ? 0 : records.from_id[i] + 3;
    records.branch_level[i] = static_cast<int32_t>(i % 3 == 0);
    records.flow_code[i] = i % 11 == 0 ? 714 : 709;
  }
  for (size_t i = 0; i < lengths.size(); ++i)
    lengths[i] = {records.from_id[i], i % 2 == 0 ? static_cast<double>(i % 9973) / 1000.0
                                                 : static_cast<double>(i) / 3.0};
  const std::string links = flow_table_text(records);
  const std::string length_text = reach_values_text("reach_id,length", lengths);
  const std::string area_text = reach_values_text("reach_id,area", areas);
  ASSERT_EQ(area_text, "reach_id,area\r\n");
  for (const char *count : {"1", "2", "3", "8"}) {
    ThreadsSetTo threads(count);
    KeptText flow, length, area;
    EXPECT_TRUE(write_tables({{&records, nullptr, nullptr, &flow},
                              {nullptr, "reach_id,length", &lengths, &length},
                              {nullptr, "reach_id,area", &areas, &area}}))
        << count << " threads";
    EXPECT_EQ(flow.text, links) << count << " threads";
    EXPECT_EQ(length.text, length_text) << count << " threads";
    EXPECT_EQ(area.text, area_text) << count << " threads";

    KeptText refusing(3), whole;
    EXPECT_FALSE(write_tables({{&records, nullptr, nullptr, &refusing},
                               {nullptr, "reach_id,length", &lengths, &whole}}))
        << count << " threads";
    EXPECT_LT(refusing.text.size(), links.size() / 2) << count << " threads";
    EXPECT_EQ(refusing.text, links.substr(0, refusing.text.size())) << count << " threads";
    EXPECT_EQ(whole.text, length_text) << count << " threads";
  }
}

namespace {

// What a hook saw of the records and values when told they stand final,
// and their tables written on a thread of its own meanwhile, as import
// writes them while the read counts.
struct SeenFinal : NativeTablesFinal {
  int calls = 0;
  std::vector<int64_t> from, to;
  std::vector<ReachValue> lengths, areas;
  KeptText flow_text, length_text;
  std::thread writer;
  ~SeenFinal() override {
    if (writer.joinable()) writer.join();
  }
  void tables_final(const NativeNetwork &network) override {
    ++calls;
    const FlowRecords &r = network.records;
    from.assign(r.from_id.get(), r.from_id.get() + r.count);
    to.assign(r.to_id.get(), r.to_id.get() + r.count);
    lengths = network.lengths;
    areas = network.areas;
    writer = std::thread([this, &network] {
      write_tables({{&network.records, nullptr, nullptr, &flow_text},
                    {nullptr, "reach_id,length", &network.lengths, &length_text}});
    });
  }
};

// Reaches 1 to n, each flowing to the one a third of its id, a tenth
// given twice (the first of its values kept).
std::string downstream_table(int n) {
  std::string text = "HYRIV_ID,NEXT_DOWN,LENGTH_KM,CATCH_SKM\n";
  for (int id = 1; id <= n; ++id) {
    text += std::to_string(id) + "," + std::to_string(id / 3) + "," + std::to_string(id % 97) + ".5," +
            std::to_string(id % 13) + "\n";
    if (id % 10 == 0) text += std::to_string(id) + ",1,7,7\n";
  }
  return text;
}

// import writes the tables once told they stand final, while the read
// counts: what the hook saw, and wrote meanwhile, is what the read gives,
// also where a reach given twice keeps its first values.
TEST(Reader, TablesToldFinalAreWhatTheReadGives) {
  ScratchDir dir;
  const std::string sources[] = {
      "HYRIV_ID,NEXT_DOWN,LENGTH_KM,CATCH_SKM\n20,0,1,10\n21,20,2,11\n22,21,3,12\n",
      "HYRIV_ID,NEXT_DOWN,LENGTH_KM,CATCH_SKM\n20,0,1,10\n21,20,2,11\n21,20,5,15\n",
      downstream_table(200000),
  };
  for (const std::string &source : sources) {
    const std::string what = source.substr(0, 60);
    ASSERT_TRUE(write_file(dir.path + "r.csv", source));
    SeenFinal seen;
    NativeOptions options;
    options.tables_final = &seen;
    NativeNetwork network;
    std::string error;
    ASSERT_TRUE(read_native_network(dir.path + "r.csv", options, network, error)) << error;
    ASSERT_EQ(seen.calls, 1) << what;
    seen.writer.join();
    const FlowRecords &r = network.records;
    EXPECT_EQ(seen.from, std::vector<int64_t>(r.from_id.get(), r.from_id.get() + r.count)) << what;
    EXPECT_EQ(seen.to, std::vector<int64_t>(r.to_id.get(), r.to_id.get() + r.count)) << what;
    EXPECT_TRUE(same(seen.lengths, network.lengths)) << what;
    EXPECT_TRUE(same(seen.areas, network.areas)) << what;
    EXPECT_EQ(seen.flow_text.text, flow_table_text(network.records)) << what;
    EXPECT_EQ(seen.length_text.text, reach_values_text("reach_id,length", network.lengths)) << what;
    EXPECT_TRUE(network.report.warnings.empty() == (source.find("21,20,5") == std::string::npos &&
                                                    source.size() < 1000))
        << what;
  }
  // A read that fails tells nothing.
  ASSERT_TRUE(write_file(dir.path + "bad.csv", "HYRIV_ID,NEXT_DOWN\n20,\n"));
  SeenFinal seen;
  NativeOptions options;
  options.tables_final = &seen;
  NativeNetwork network;
  std::string error;
  EXPECT_FALSE(read_native_network(dir.path + "bad.csv", options, network, error));
  EXPECT_EQ(seen.calls, 0);
}

}  // namespace
