// Results as map layers on flowlines the tests make: the GeoJSON bytes
// whole, the GeoPackage read back through GDAL, reprojection to WGS 84, and
// bad input, which gets exit status 2 (64 for usage), a clear error and
// nothing written.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <random>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include "native/layer_join.h"
#include "native_support.h"
#include "test_support.h"

namespace {

// 13 -> 11 -> 10 <- 12: 10 the outlet.
const char kTable[] =
    "from_id,to_id,branch_level,flow_code\r\n11,10,0,709\r\n12,10,0,709\r\n13,11,0,709\r\n";
// Four different lengths, each exact in binary, so a distance shows which reaches were added and
// prints without rounding.
const char kLengths[] = "reach_id,length\n10,1.5\n11,0.5\n12,2\n13,0.25\n";

// A reach and its line as well-known text, which GDAL parses when the layer is made. The text is
// not owned: the entries point at string literals.
struct Flowline {
  int64_t id;
  const char *wkt;
};

// The flowlines of the network in the source's own order, 12 left out so
// that a reached reach has no flowline, and 99 that no result reaches;
// lines and multi-lines mixed in one layer, as the publishers' files have them.
const Flowline kFlowlines[] = {
    {13, "LINESTRING (-78.5 35.75,-78.5 35.5)"},
    {99, "LINESTRING (-79 36,-79.25 36)"},
    {11, "LINESTRING (-78.5 35.5,-78.25 35.25)"},
    {10, "MULTILINESTRING ((-78.25 35.25,-78 35.125),(-78 35.125,-77.75 35))"},
};

// Writes `flowlines` as a GeoPackage of one layer "flowlines" with an
// Integer64 field `id_field`, in the CRS of EPSG code `epsg`.
void make_flowlines(const std::string &path, int epsg, const std::vector<Flowline> &flowlines,
                    const char *id_field = "COMID") {
  // Has to come before the driver is looked up, since GDAL knows no formats until they are
  // registered. Calling it again in a later test does no harm.
  GDALAllRegister();
  // The mixed lines draw GDAL's warning, which is the point here.
  CPLPushErrorHandler(CPLQuietErrorHandler);
  // The zero sizes and bands with GDT_Unknown ask for a dataset without a raster, which is how
  // GDAL creates a purely vector file.
  GDALDatasetH dataset =
      GDALCreate(GDALGetDriverByName("GPKG"), path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  // An ASSERT returns from the function it stands in, so this helper has to be void to use them,
  // and a failure here ends the helper and not the test that called it.
  ASSERT_NE(dataset, nullptr) << path;
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  ASSERT_EQ(OSRImportFromEPSG(srs, epsg), OGRERR_NONE);
  // The layer is declared as multi-lines while some of the features are plain lines, which gives
  // the mixed layer the tests need.
  OGRLayerH layer = GDALDatasetCreateLayer(dataset, "flowlines", srs, wkbMultiLineString, nullptr);
  ASSERT_NE(layer, nullptr);
  OGRFieldDefnH field = OGR_Fld_Create(id_field, OFTInteger64);
  ASSERT_EQ(OGR_L_CreateField(layer, field, TRUE), OGRERR_NONE);
  // Creating the field copied the definition into the layer, so this one is still the caller's to
  // free.
  OGR_Fld_Destroy(field);
  for (const Flowline &f : flowlines) {
    OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
    // Field 0 is the id field, the only one created; the GeoPackage's own feature id is not
    // counted among the fields.
    OGR_F_SetFieldInteger64(feature, 0, f.id);
    OGRGeometryH geometry = nullptr;
    // The parser moves the pointer it is given past the text it has read. It gets a local copy, so
    // f.wkt still points at the start for the failure message.
    char *wkt = const_cast<char *>(f.wkt);
    ASSERT_EQ(OGR_G_CreateFromWkt(&wkt, srs, &geometry), OGRERR_NONE) << f.wkt;
    // Hands the geometry over to the feature, which frees it when destroyed. Destroying the
    // geometry here as well would free it twice.
    OGR_F_SetGeometryDirectly(feature, geometry);
    ASSERT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
    OGR_F_Destroy(feature);
  }
  OSRRelease(srs);
  // Closing writes what GDAL still holds in memory and frees the dataset. It has to happen before
  // the command, another process or reader of the file, opens it.
  GDALClose(dataset);
  // Handlers are a stack, so this pop pairs with the push above and gives later GDAL calls their
  // usual reporting back.
  CPLPopErrorHandler();
}

std::vector<Flowline> flowlines_of_network() {
  return std::vector<Flowline>(std::begin(kFlowlines), std::end(kFlowlines));
}

// The network's files in `dir`: the table, its lengths and the flowlines.
void lay_network(const ScratchDir &dir) {
  ASSERT_TRUE(write_file(dir.path + "dflow.txt", kTable));
  ASSERT_TRUE(write_file(dir.path + "lengths.txt", kLengths));
  // EPSG 4326 is WGS 84 already, so the coordinates in the GeoJSON tests come out with the very
  // numbers of the table above.
  make_flowlines(dir.path + "flowlines.gpkg", 4326, flowlines_of_network());
}

const char kNoFlowlineFor12[] =
    "warning: 1 row has no flowline in layer flowlines of %s (the first, reach 12): not written\n";

// The expected warning for a result that reaches 12. snprintf cuts the text at the buffer's 512
// bytes, so the source's path has to leave room for the words around it.
std::string no_flowline_warning(const char *command, const std::string &source) {
  char text[512];
  std::snprintf(text, sizeof text, kNoFlowlineFor12, source.c_str());
  return std::string("marvot-navigate ") + command + ": " + text;
}

// The index of rows by id against a plain multimap: many ids, repeats,
// negative and 64-bit ids, and ids of no row probed among them.
TEST(ResultLayer, RowIndexFindsEveryRowOfAnId) {
  // A fixed seed gives the same keys and probes in each run, so a failure can be repeated.
  std::mt19937_64 random(7);
  // Covers no rows at all, a single row, a few, and enough rows for many ids to repeat.
  for (const size_t count : {size_t{0}, size_t{1}, size_t{37}, size_t{20000}}) {
    std::vector<int64_t> keys(count);
    for (int64_t &k : keys) {
      const uint64_t draw = random();
      // About a quarter of the keys are full 64-bit values, half of those negative on average. The
      // rest fall between -5 and count - 5, for 37 rows between -5 and 32, so that many ids occur
      // more than once.
      k = draw % 4 == 0 ? static_cast<int64_t>(draw) : static_cast<int64_t>(draw % (count + 1)) - 5;
    }
    ResultRows rows;
    rows.count = count;
    // The function refers to keys and copies nothing, so the vector has to outlive both rows and
    // index.
    rows.key = [&keys](size_t i) { return keys[i]; };
    RowIndex index(rows);
    // A multimap keeps equal keys in the order they were inserted, here ascending row numbers. The
    // index is thereby held to give the rows of an id in row order, and not just the right set.
    std::multimap<int64_t, size_t> expected;
    for (size_t i = 0; i < count; ++i) expected.emplace(keys[i], i);
    // Each key is looked up, and so are 1000 random 64-bit ids, nearly all of them ids of no row,
    // for which the range has to be empty.
    std::vector<int64_t> probes(keys);
    for (int i = 0; i < 1000; ++i) probes.push_back(static_cast<int64_t>(random()));
    for (const int64_t id : probes) {
      // Set to an empty range at first; rows_of gives back both ends, with end one past the last.
      size_t begin = 1, end = 0;
      index.rows_of(id, begin, end);
      std::vector<size_t> found, wanted;
      // k is a place in the index, not a row: row(k) turns it into the row's number in the result.
      for (size_t k = begin; k < end; ++k) found.push_back(index.row(k));
      for (auto [it, last] = expected.equal_range(id); it != last; ++it) wanted.push_back(it->second);
      ASSERT_EQ(found, wanted) << "id " << id << " of " << count << " rows";
    }
  }
}

// Batch from 11 and from 13: every flowline a feature per row, in the
// source's order, its rows in row order; 99 is reached by none.
TEST(ResultLayer, BatchGeoJsonIsWholeAndExact) {
  ScratchDir dir;
  lay_network(dir);
  // Start 11 gives rows 1 and 2, for 11 and 10; start 13 gives rows 3 to 5, for 13, 11 and 10. The
  // row property carries these numbers, counted from 1, so a feature can be traced back to its
  // row.
  const CliRun run = run_cli(dir, {"batch", "--table", dir.path + "dflow.txt", "--checks", "N01",
                                   "--reach", "11", "--reach", "13", "--format", "geojson",
                                   "--geometry", dir.path + "flowlines.gpkg"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string line = R"({"type":"LineString","coordinates":[[-78.5,35.5],[-78.25,35.25]]})";
  // The features go by flowline: 13 with row 3, then 11 with rows 1 and 4, then 10 with rows 2 and
  // 5. A flowline that two starts reach is written twice, with its geometry in full each time.
  EXPECT_EQ(run.out,
            "{\"type\":\"FeatureCollection\",\"features\":[\n"
            R"({"type":"Feature","properties":{"start_id":13,"com_id":13,"row":3},"geometry":{"type":"LineString","coordinates":[[-78.5,35.75],[-78.5,35.5]]}},)" "\n"
            R"({"type":"Feature","properties":{"start_id":11,"com_id":11,"row":1},"geometry":)" + line + "},\n" +
            R"({"type":"Feature","properties":{"start_id":13,"com_id":11,"row":4},"geometry":)" + line + "},\n" +
            R"({"type":"Feature","properties":{"start_id":11,"com_id":10,"row":2},"geometry":{"type":"MultiLineString","coordinates":[[[-78.25,35.25],[-78,35.125]],[[-78,35.125],[-77.75,35]]]}},)" "\n"
            R"({"type":"Feature","properties":{"start_id":13,"com_id":10,"row":5},"geometry":{"type":"MultiLineString","coordinates":[[[-78.25,35.25],[-78,35.125]],[[-78,35.125],[-77.75,35]]]}})" "\n"
            "]}\n");
  // There is no warning here: no start reaches 12, and a flowline that no row asks for, such as
  // 99, is not worth a message.
  EXPECT_EQ(run.err,
            "start 11: 2 reaches\nstart 13: 3 reaches\nbatch: 2 starts, 5 rows, 0 with NAVIGATION ERROR\n");
}

// The columns of each command, a reach without a flowline warned of, and
// the same bytes in a file as on standard output.
TEST(ResultLayer, EachCommandWritesItsColumns) {
  ScratchDir dir;
  lay_network(dir);
  const std::string table = dir.path + "dflow.txt", lengths = dir.path + "lengths.txt";
  const std::string geometry = dir.path + "flowlines.gpkg";
  struct Case {
    const char *command;
    std::vector<std::string> args;
    // One feature's beginning, up to its geometry. Each case is made to give exactly one feature.
    std::string features;  // the lines between the collection's first and last
    std::string err;
  };
  // From 12 down, row 1 is 12 itself, which has no flowline, so the feature is that of row 2, and
  // its distance of 2 is the length of 12. In nearest, 13 reaches target 11 after its own length
  // of 0.25, while 10 has no target below it and gives a message in place of a feature.
  const Case cases[] = {
      {"distance",
       {"--table", table, "--lengths", lengths, "--reach", "12", "--direction", "down"},
       R"({"type":"Feature","properties":{"start_id":12,"com_id":10,"distance":2,"row":2},)",
       no_flowline_warning("distance", geometry)},
      {"nearest",
       {"--table", table, "--lengths", lengths, "--reach", "13", "--reach", "10", "--targets",
        dir.path + "targets.txt", "--direction", "down"},
       R"({"type":"Feature","properties":{"start_id":13,"target_id":11,"distance":0.25,"row":1},)",
       "marvot-navigate nearest: 1 start has no target within the limit: no feature\n"},
      {"batch",
       {"--table", table, "--checks", "N01", "--reach", "12"},
       R"({"type":"Feature","properties":{"start_id":12,"com_id":10,"row":2},)",
       no_flowline_warning("batch", geometry) +
           "start 12: 2 reaches\nbatch: 1 start, 2 rows, 0 with NAVIGATION ERROR\n"},
  };
  ASSERT_TRUE(write_file(dir.path + "targets.txt", "11\n"));
  for (const Case &c : cases) {
    std::vector<std::string> args = {c.command};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--format", "geojson", "--geometry", geometry});
    const CliRun run = run_cli(dir, args);
    ASSERT_EQ(run.status, 0) << c.command << ": " << run.err;
    // Skips the collection's opening line, so the comparison begins at the first feature.
    const size_t first = run.out.find('\n') + 1;
    EXPECT_EQ(run.out.substr(first, c.features.size()), c.features) << c.command << ": " << run.out;
    // Three line ends are the opening line, one feature and the closing line; a second feature
    // would make it four.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3) << c.command << ": " << run.out;
    EXPECT_EQ(run.err, c.err) << c.command;
    // The same arguments with --out added. The three cases write to one path in turn, so from the
    // second on an existing file is replaced.
    args.insert(args.end(), {"--out", dir.path + "out.geojson"});
    const CliRun to_file = run_cli(dir, args);
    ASSERT_EQ(to_file.status, 0) << c.command << ": " << to_file.err;
    EXPECT_EQ(read_file(dir.path + "out.geojson"), run.out) << c.command;
  }
}

// --format csv is the rows as every command writes them without it.
TEST(ResultLayer, CsvIsTheDefault) {
  ScratchDir dir;
  lay_network(dir);
  const std::string table = dir.path + "dflow.txt";
  // One command for each kind of rows, with no geometry named: CSV output needs none.
  const std::vector<std::vector<std::string>> commands = {
      {"batch", "--table", table, "--checks", "N01", "--reach", "13"},
      {"distance", "--table", table, "--reach", "13", "--direction", "down"},
      {"attributes", "--table", table}};
  for (const auto &command : commands) {
    const CliRun plain = run_cli(dir, command);
    std::vector<std::string> args = command;
    args.insert(args.end(), {"--format", "csv"});
    const CliRun csv = run_cli(dir, args);
    ASSERT_EQ(csv.status, 0) << command[0] << ": " << csv.err;
    EXPECT_EQ(csv.out, plain.out) << command[0];
    // Both headers begin with a name of nine characters counting the comma. The check keeps two
    // equal but empty outputs from passing as a match.
    EXPECT_EQ(csv.out.substr(0, 9), command[0] == "attributes" ? "reach_id," : "start_id,") << command[0];
  }
}

// A projected source comes out in WGS 84 longitude/latitude: Web Mercator
// inverts in closed form, so every coordinate is checked against it.
TEST(ResultLayer, GeoJsonIsReprojectedToLongitudeLatitude) {
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir.path + "dflow.txt", kTable));
  // A batch from 11 reaches 11 and 10 alone, so two flowlines are enough for a run without
  // warnings. The coordinates are metres, far outside the range of degrees, so any that were not
  // reprojected would stand out.
  make_flowlines(dir.path + "mercator.gpkg", 3857,
                 {{10, "LINESTRING (-8738000 4252000,-8700000 4300000)"},
                  {11, "LINESTRING (-8750000 4200000,-8738000 4252000)"}});
  const CliRun run = run_cli(dir, {"batch", "--table", dir.path + "dflow.txt", "--checks", "N01",
                                   "--reach", "11", "--format", "geojson", "--geometry",
                                   dir.path + "mercator.gpkg", "--out", dir.path + "out.geojson"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = read_file(dir.path + "out.geojson");
  // GeoJSON is in WGS 84 by its standard, so the file names no coordinate system.
  EXPECT_EQ(text.find("crs"), std::string::npos) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
  // Read back as GDAL reads any GeoJSON: WGS 84, longitude first.
  GDALDatasetH read = GDALOpenEx((dir.path + "out.geojson").c_str(), GDAL_OF_VECTOR, nullptr,
                                 nullptr, nullptr);
  ASSERT_NE(read, nullptr) << text;
  OGRLayerH layer = GDALDatasetGetLayer(read, 0);
  // The projection treats the earth as a sphere of this radius, so longitude is x / radius and
  // latitude is atan(sinh(y / radius)), both in radians. For x = -8738000 that gives about
  // -78.4948 degrees.
  const double radius = 6378137.0, degrees = 180.0 / M_PI;
  const double x[][2] = {{-8738000, -8700000}, {-8750000, -8738000}};
  const double y[][2] = {{4252000, 4300000}, {4200000, 4252000}};
  int features = 0;
  OGRFeatureH feature;
  while ((feature = OGR_L_GetNextFeature(layer)) != nullptr) {
    const int64_t id = OGR_F_GetFieldAsInteger64(feature, OGR_F_GetFieldIndex(feature, "com_id"));
    // Features come in the order of the source, but the row of expected values is chosen by id, so
    // this check does not depend on that order.
    const int k = id == 10 ? 0 : 1;
    OGRGeometryH line = OGR_F_GetGeometryRef(feature);
    ASSERT_EQ(OGR_G_GetPointCount(line), 2);
    for (int i = 0; i < 2; ++i) {
      // X has to be the longitude: with the axes swapped, about 36 would stand here in place of
      // -78. The tolerance of 1e-9 degrees is about a tenth of a millimetre on the ground.
      EXPECT_NEAR(OGR_G_GetX(line, i), x[k][i] / radius * degrees, 1e-9) << id;
      EXPECT_NEAR(OGR_G_GetY(line, i), std::atan(std::sinh(y[k][i] / radius)) * degrees, 1e-9) << id;
    }
    ++features;
    OGR_F_Destroy(feature);
  }
  GDALClose(read);
  // Without the count, a layer with no features would pass, since the loop would check nothing.
  EXPECT_EQ(features, 2);
}

// The four reaches of kTable in UTM 17N, in an order that is not the ids'.
const std::vector<Flowline> kUtmFlowlines = {{13, "LINESTRING (700000 3950000,701000 3951000)"},
                                             {12, "LINESTRING (702000 3950000,701500 3951500)"},
                                             {11, "LINESTRING (701000 3951000,701500 3951500)"},
                                             {10, "LINESTRING (701500 3951500,702500 3952500)"}};

// The GeoPackage keeps the source's CRS and geometry, and carries the
// result's fields with their types; areas absent are nulls.
TEST(ResultLayer, GeoPackageReadsBackWithTheSourcesCrs) {
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir.path + "dflow.txt", kTable));
  make_flowlines(dir.path + "utm.gpkg", 32617, kUtmFlowlines);
  const CliRun run = run_cli(dir, {"attributes", "--table", dir.path + "dflow.txt", "--format",
                                   "gpkg", "--geometry", dir.path + "utm.gpkg", "--out",
                                   dir.path + "attributes.gpkg"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Each of the four reaches has its flowline here, so there is nothing to warn of.
  EXPECT_EQ(run.err, "");
  GDALDatasetH read = GDALOpenEx((dir.path + "attributes.gpkg").c_str(), GDAL_OF_VECTOR, nullptr,
                                 nullptr, nullptr);
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(GDALDatasetGetLayerCount(read), 1);
  OGRLayerH layer = GDALDatasetGetLayer(read, 0);
  // The layer takes the name of the source's layer, not that of the output file.
  EXPECT_STREQ(OGR_L_GetName(layer), "flowlines");
  OGRSpatialReferenceH utm = OSRNewSpatialReference(nullptr);
  ASSERT_EQ(OSRImportFromEPSG(utm, 32617), OGRERR_NONE);
  ASSERT_NE(OGR_L_GetSpatialRef(layer), nullptr);
  EXPECT_TRUE(OSRIsSame(OGR_L_GetSpatialRef(layer), utm));
  OSRRelease(utm);
  OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
  // The order matters as much as the types: the checks below read the fields by their index, 2 for
  // terminal_id, 6 for total_area, 10 for upstream_count and 11 for row.
  const std::pair<const char *, OGRFieldType> fields[] = {
      {"reach_id", OFTInteger64},     {"hydroseq", OFTInteger64},
      {"terminal_id", OFTInteger64},  {"levelpath_id", OFTInteger64},
      {"pathlength", OFTReal},        {"arbolate_sum", OFTReal},
      {"total_area", OFTReal},        {"divergence_routed_area", OFTReal},
      {"stream_order", OFTInteger64}, {"stream_calc", OFTInteger64},
      {"upstream_count", OFTInteger64}, {"row", OFTInteger64}};
  ASSERT_EQ(OGR_FD_GetFieldCount(definition), static_cast<int>(std::size(fields)));
  for (int i = 0; i < OGR_FD_GetFieldCount(definition); ++i) {
    OGRFieldDefnH field = OGR_FD_GetFieldDefn(definition, i);
    EXPECT_STREQ(OGR_Fld_GetNameRef(field), fields[i].first);
    EXPECT_EQ(OGR_Fld_GetType(field), fields[i].second) << fields[i].first;
  }
  // In the source's order, each with its attributes' row (rows by ascending id).
  const int64_t ids[] = {13, 12, 11, 10};
  // The count takes in the reach itself: 13 and 12 have 1, 11 has itself and 13, and 10 has the
  // whole network of 4.
  const int64_t counts[] = {1, 1, 2, 4};
  const char *wkt[] = {"LINESTRING (700000 3950000,701000 3951000)",
                       "LINESTRING (702000 3950000,701500 3951500)",
                       "LINESTRING (701000 3951000,701500 3951500)",
                       "LINESTRING (701500 3951500,702500 3952500)"};
  int k = 0;
  OGRFeatureH feature;
  while ((feature = OGR_L_GetNextFeature(layer)) != nullptr) {
    // Stops before a surplus feature could read past the end of the four expected values.
    ASSERT_LT(k, 4);
    EXPECT_EQ(OGR_F_GetFieldAsInteger64(feature, 0), ids[k]);
    EXPECT_EQ(OGR_F_GetFieldAsInteger64(feature, 2), 10) << ids[k];  // terminal
    EXPECT_EQ(OGR_F_GetFieldAsInteger64(feature, 10), counts[k]) << ids[k];
    // No areas were given to the command, so the total is unknown, and a 0 here would read as a
    // measured area.
    EXPECT_FALSE(OGR_F_IsFieldSetAndNotNull(feature, 6)) << ids[k];
    EXPECT_EQ(OGR_F_GetFieldAsInteger64(feature, 11), ids[k] - 9) << ids[k];  // rows by id: 10 is row 1
    char *text = nullptr;
    OGR_G_ExportToWkt(OGR_F_GetGeometryRef(feature), &text);
    // Comparing the text holds both the coordinates, still in metres, and the kind of geometry: a
    // plain line is not turned into a multi-line.
    EXPECT_STREQ(text, wkt[k]);
    // GDAL allocated the text, so it has to be freed with GDAL's own function.
    CPLFree(text);
    OGR_F_Destroy(feature);
    ++k;
  }
  EXPECT_EQ(k, 4);
  GDALClose(read);
}

// The accumulated columns go into the layer as into the CSV, after the
// eleven: a real field each for the total and the routed sum, a sum that no
// value reached a null.
TEST(ResultLayer, GeoPackageCarriesTheAccumulatedSums) {
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir.path + "dflow.txt", kTable));
  // 10 and 11 have no row at all and dry has no value in either row, so the test covers both a
  // reach without a value and a column without any.
  ASSERT_TRUE(write_file(dir.path + "acc.csv", "reach_id,pop,dry\n13,1,\n12,2.5,\n"));
  make_flowlines(dir.path + "utm.gpkg", 32617, kUtmFlowlines);
  const CliRun run = run_cli(dir, {"attributes", "--table", dir.path + "dflow.txt", "--accumulate",
                                   dir.path + "acc.csv", "--format", "gpkg", "--geometry",
                                   dir.path + "utm.gpkg", "--out", dir.path + "sums.gpkg"});
  ASSERT_EQ(run.status, 0) << run.err;
  GDALDatasetH read = GDALOpenEx((dir.path + "sums.gpkg").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  ASSERT_NE(read, nullptr);
  OGRLayerH layer = GDALDatasetGetLayer(read, 0);
  OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
  const char *sums[] = {"pop_total", "pop_routed", "dry_total", "dry_routed"};
  // The eleven attributes, then a total and a routed sum for each of the two accumulated columns,
  // then row.
  ASSERT_EQ(OGR_FD_GetFieldCount(definition), 11 + 4 + 1);
  for (int i = 0; i < 4; ++i) {
    OGRFieldDefnH field = OGR_FD_GetFieldDefn(definition, 11 + i);
    EXPECT_STREQ(OGR_Fld_GetNameRef(field), sums[i]);
    EXPECT_EQ(OGR_Fld_GetType(field), OFTReal) << sums[i];
  }
  EXPECT_STREQ(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, 15)), "row");
  // 11 has no pop of its own but 13's above it; 10 gathers all.
  const std::map<int64_t, double> pop = {{13, 1}, {12, 2.5}, {11, 1}, {10, 3.5}};
  int features = 0;
  OGRFeatureH feature;
  while ((feature = OGR_L_GetNextFeature(layer)) != nullptr) {
    const int64_t id = OGR_F_GetFieldAsInteger64(feature, 0);
    // Makes an id outside the map a plain failure; at() would throw on it.
    ASSERT_EQ(pop.count(id), 1u) << id;
    EXPECT_EQ(OGR_F_GetFieldAsDouble(feature, 11), pop.at(id)) << id;
    EXPECT_EQ(OGR_F_GetFieldAsDouble(feature, 12), pop.at(id)) << id;  // no divergence: routed is the total
    // A 0 would claim that something was summed; null says that no value came from upstream.
    EXPECT_FALSE(OGR_F_IsFieldSetAndNotNull(feature, 13)) << id;
    EXPECT_FALSE(OGR_F_IsFieldSetAndNotNull(feature, 14)) << id;
    OGR_F_Destroy(feature);
    ++features;
  }
  EXPECT_EQ(features, 4);
  GDALClose(read);
}

// A GeoPackage replaces the file at --out whole, as private as it was.
TEST(ResultLayer, GeoPackageReplacesTheOldFileKeepingItsMode) {
  ScratchDir dir;
  lay_network(dir);
  const std::string out = dir.path + "reached.gpkg";
  // The old content is no GeoPackage, so opening it to add a layer could not work: the file has to
  // be replaced.
  ASSERT_TRUE(write_file(out, "an older file\n"));
  // Read and write for the owner alone is narrower than what a new file commonly gets, so a lost
  // mode shows up below.
  std::filesystem::permissions(out, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const CliRun run = run_cli(dir, {"batch", "--table", dir.path + "dflow.txt", "--checks", "N01", "--reach",
                                   "13", "--format", "gpkg", "--geometry", dir.path + "flowlines.gpkg",
                                   "--out", out});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(std::filesystem::status(out).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::vector<Attributes> features = attributes_of(out);
  // Start 13 reaches 13, 11 and 10, which is also their order among the flowlines, so the first
  // feature is 13 and the last is 10.
  ASSERT_EQ(features.size(), 3u);
  EXPECT_EQ(features[0].at("com_id"), "13");
  EXPECT_EQ(features[2].at("com_id"), "10");
  Tree files = tree_of(dir.path);
  // The output must leave no temporary file in the folder once it has taken its final name.
  for (const auto &[name, bytes] : files) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// JSON has no infinity: a distance past the largest double is null.
TEST(ResultLayer, GeoJsonWritesAnInfiniteDistanceAsNull) {
  ScratchDir dir;
  lay_network(dir);
  // Down from 13 the distance to 11 is 1e308, still finite. To 10 it is 1e308 + 1e308, past the
  // largest double of about 1.8e308, and becomes infinity.
  ASSERT_TRUE(write_file(dir.path + "huge.txt", "reach_id,length\n10,1\n11,1e308\n12,1\n13,1e308\n"));
  const CliRun run = run_cli(dir, {"distance", "--table", dir.path + "dflow.txt", "--lengths",
                                   dir.path + "huge.txt", "--reach", "13", "--direction", "down",
                                   "--format", "geojson", "--geometry", dir.path + "flowlines.gpkg"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(R"("com_id":11,"distance":1e+308,)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(R"("com_id":10,"distance":null,)"), std::string::npos) << run.out;
}

// The new_hope sample, in an Albers CRS: everything upstream of its outlet,
// imported and walked, comes back as one feature per row, every point in
// longitude/latitude within the sample's own extent as GDAL reprojects it.
TEST(ResultLayer, NewHopeUpstreamOfItsOutletInWgs84) {
  const std::string samples = samples_folder();
  if (samples.empty()) GTEST_SKIP() << "no shared samples on this machine";
  const std::string source = samples + "nhdplusv2_newhope_gpkg/new_hope.gpkg";
  ScratchDir dir;
  ASSERT_EQ(run_cli(dir, {"import", source, "--out", dir.path + "net"}).status, 0);
  const CliRun check = run_cli(dir, {"check", "--table", dir.path + "net/dflow.txt", "--ids", "64"});
  const size_t at = check.out.find("basin: outlet ");
  ASSERT_NE(at, std::string::npos) << check.out;
  // The text sought is 14 characters long, so the outlet's id begins at at + 14 and runs up to the
  // next comma. Taking it from check's output keeps the test free of an id of the sample.
  const std::string outlet = check.out.substr(at + 14, check.out.find(',', at) - at - 14);
  // The same batch as CSV, run first: its rows give the number of features to expect from the
  // GeoJSON.
  const CliRun rows = run_cli(dir, {"batch", "--table", dir.path + "net/dflow.txt", "--ids", "64",
                                    "--checks", "N03", "--reach", outlet});
  ASSERT_EQ(rows.status, 0) << rows.err;
  const CliRun run = run_cli(dir, {"batch", "--table", dir.path + "net/dflow.txt", "--ids", "64",
                                   "--checks", "N03", "--reach", outlet, "--format", "geojson",
                                   "--geometry", source, "--out", dir.path + "up.geojson"});
  ASSERT_EQ(run.status, 0) << run.err;
  // A warning would mean that some row was left out for want of a flowline, and the counts below
  // could not agree.
  EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
  // The sample's extent in WGS 84, through GDAL's own reprojection of it.
  GDALAllRegister();
  GDALDatasetH sample = GDALOpenEx(source.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  ASSERT_NE(sample, nullptr);
  OGREnvelope extent;
  ASSERT_EQ(OGR_L_GetExtent(GDALDatasetGetLayer(sample, 0), &extent, TRUE), OGRERR_NONE);
  // A copy, because the axis order is changed below and the layer's own reference belongs to the
  // open dataset.
  OGRSpatialReferenceH from = OSRClone(OGR_L_GetSpatialRef(GDALDatasetGetLayer(sample, 0)));
  OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr);
  OSRImportFromEPSG(wgs84, 4326);
  // GDAL otherwise follows the authority's axis order, which for EPSG 4326 is latitude first. With
  // this setting x is longitude on both sides, as in the GeoJSON.
  OSRSetAxisMappingStrategy(from, OAMS_TRADITIONAL_GIS_ORDER);
  OSRSetAxisMappingStrategy(wgs84, OAMS_TRADITIONAL_GIS_ORDER);
  OGRCoordinateTransformationH to = OCTNewCoordinateTransformation(from, wgs84);
  double west, south, east, north;
  // A straight edge in the Albers projection is curved in degrees, so the corners alone could give
  // too small a box. 21 further points along each edge are transformed with them.
  ASSERT_TRUE(OCTTransformBounds(to, extent.MinX, extent.MinY, extent.MaxX, extent.MaxY, &west,
                                 &south, &east, &north, 21));
  OCTDestroyCoordinateTransformation(to);
  OSRRelease(from);
  OSRRelease(wgs84);
  GDALClose(sample);
  GDALDatasetH read = GDALOpenEx((dir.path + "up.geojson").c_str(), GDAL_OF_VECTOR, nullptr,
                                 nullptr, nullptr);
  ASSERT_NE(read, nullptr);
  OGRLayerH layer = GDALDatasetGetLayer(read, 0);
  // Lines less the CSV header.
  const int64_t reached = std::count(rows.out.begin(), rows.out.end(), '\n') - 1;
  // Guards against a walk that stays near the outlet, for which the other checks would hold just
  // as well.
  EXPECT_GT(reached, 100);
  EXPECT_EQ(OGR_L_GetFeatureCount(layer, TRUE), reached);
  OGREnvelope written;
  ASSERT_EQ(OGR_L_GetExtent(layer, &written, TRUE), OGRERR_NONE);
  // The slack of 1e-9 degrees allows for rounding between the two reprojections, not for a real
  // shift.
  EXPECT_GE(written.MinX, west - 1e-9);
  EXPECT_LE(written.MaxX, east + 1e-9);
  EXPECT_GE(written.MinY, south - 1e-9);
  EXPECT_LE(written.MaxY, north + 1e-9);
  EXPECT_LT(written.MaxX, -78.0);  // North Carolina, not metres
  EXPECT_GT(written.MinY, 35.0);
  GDALClose(read);
  // Read as a source, the table gives its own flowlines: the same layer.
  const CliRun own = run_cli(dir, {"batch", "--table", source, "--checks", "N03", "--reach", outlet,
                                   "--format", "geojson", "--out", dir.path + "own.geojson"});
  ASSERT_EQ(own.status, 0) << own.err;
  // No --geometry is given in this run. Equal bytes show that the table read straight from the
  // source gives the same rows, in the same order, as the imported one, and finds the same
  // flowlines.
  EXPECT_EQ(read_file(dir.path + "own.geojson"), read_file(dir.path + "up.geojson"));
}

// Bad input: exit 2 with one clear line, the old output as it was and no
// temporary left beside it; usage errors exit 64 before anything is read.
TEST(ResultLayer, BadInputWritesNothing) {
  ScratchDir dir;
  lay_network(dir);
  ASSERT_TRUE(write_file(dir.path + "plain.csv", "name,WKT\nx,\"LINESTRING (0 0,1 1)\"\n"));
  ASSERT_TRUE(write_file(dir.path + "old.geojson", "old\n"));
  const std::string table = dir.path + "dflow.txt";
  // Each case adds its arguments to one valid batch command, so the fault lies in those arguments
  // alone.
  struct Case {
    std::vector<std::string> args;  // after batch's table, checks and reach
    int status;
    std::string err;
  };
  // The first six cases fail on the files and exit 2 with one line. The last four are faults of
  // usage and exit 64, with a second line that points to the help. Messages are compared whole, so
  // a change of wording has to be made here too.
  const Case cases[] = {
      {{"--format", "geojson", "--geometry", dir.path + "missing.gpkg", "--out", dir.path + "old.geojson"},
       2,
       "marvot-navigate batch: cannot open the geometry source " + dir.path +
           "missing.gpkg: no such file or folder\n"},
      {{"--format", "gpkg", "--geometry", dir.path + "plain.csv", "--out", dir.path + "old.geojson"},
       2,
       "marvot-navigate batch: the geometry source " + dir.path +
           "plain.csv has no layer with geometry and an id field (COMID, NHDPlusID, HYRIV_ID, "
           "LINKNO, link); it holds layer plain (fields name, WKT)\n"},
      {{"--format", "geojson", "--geometry", dir.path + "flowlines.gpkg", "--geometry-id", "name",
        "--out", dir.path + "old.geojson"},
       2,
       "marvot-navigate batch: the geometry source " + dir.path +
           "flowlines.gpkg has no layer with geometry and an id field (name); it holds layer "
           "flowlines (fields COMID)\n"},
      {{"--format", "geojson", "--geometry", dir.path + "flowlines.gpkg", "--out",
        dir.path + "no/such/folder/out.geojson"},
       2,
       "marvot-navigate batch: cannot create the output file " + dir.path +
           "no/such/folder/out.geojson: No such file or directory\n"},
      {{"--format", "gpkg", "--geometry", dir.path + "flowlines.gpkg", "--out",
        dir.path + "no/such/folder/out.gpkg"},
       2,
       "marvot-navigate batch: cannot create the output file " + dir.path +
           "no/such/folder/out.gpkg: No such file or directory\n"},
      {{"--format", "geojson", "--geometry", dir.path + "flowlines.gpkg", "--out", dir.path + "flowlines.gpkg"},
       2,
       "marvot-navigate batch: --out " + dir.path + "flowlines.gpkg names the geometry source " + dir.path +
           "flowlines.gpkg\n"},
      {{"--format", "gpkg", "--geometry", dir.path + "flowlines.gpkg"},
       64,
       "marvot-navigate batch: --format gpkg needs --out PATH\nTry 'marvot-navigate batch --help'.\n"},
      {{"--format", "geojson", "--out", dir.path + "old.geojson"},
       64,
       "marvot-navigate batch: --format geojson and gpkg need --geometry SOURCE, or --table SOURCE\n"
       "Try 'marvot-navigate batch --help'.\n"},
      {{"--geometry", dir.path + "flowlines.gpkg", "--out", dir.path + "old.geojson"},
       64,
       "marvot-navigate batch: --geometry goes with --format geojson or gpkg\n"
       "Try 'marvot-navigate batch --help'.\n"},
      {{"--format", "shp", "--geometry", dir.path + "flowlines.gpkg"},
       64,
       "marvot-navigate batch: --format is csv, geojson or gpkg, found \"shp\"\n"
       "Try 'marvot-navigate batch --help'.\n"},
  };
  // Taken once, before the loop: since no case may change the folder, the same snapshot serves for
  // each of them.
  const Tree before = tree_of(dir.path);
  for (const Case &c : cases) {
    std::vector<std::string> args = {"batch", "--table", table, "--checks", "N01", "--reach", "11"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun run = run_cli(dir, args);
    EXPECT_EQ(run.status, c.status) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    // The entire folder is compared, so this holds old.geojson unchanged, the flowlines intact
    // where --out names them, and no new file or folder.
    Tree after = tree_of(dir.path);
    // The captured output of the command lies in the same folder and differs from run to run, so
    // it is taken out of both trees before they are compared.
    after.erase("cli.stdout");
    after.erase("cli.stderr");
    Tree expected = before;
    expected.erase("cli.stdout");
    expected.erase("cli.stderr");
    EXPECT_EQ(after, expected) << c.err;
  }
}

}  // namespace
