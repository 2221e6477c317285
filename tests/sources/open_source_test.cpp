// libmarvot's sources: marvot_open_source gives the network that marvot_open
// gives of the imported dflow.txt, and marvot_lengths_of_source the lengths
// of the imported lengths.txt; marvot_open_links the network of the same
// rows as a table; the statuses and messages of what cannot be read.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "marvot.h"
#include "source_samples.h"

namespace {

// Compares, through the library's C interface, one network given in two forms: a native source
// against the tables imported from it, or link arrays against the same rows as text. Both forms
// get the same starts, and the id lists, distances, reports and statuses must agree; further tests
// pin down what failing opens return and which paths count as sources. Small holder structs own
// the handles: a call fills the raw pointer through its address, and the destructor releases it.
// Networks are declared before the lengths and results taken from them, so they are closed last.
struct Network {
  marvot_network *net = nullptr;
  ~Network() { marvot_close(net); }
};

// Holds a lengths handle to the end of its scope. A handle can come from a failed call too: after
// MARVOT_LENGTHS_INVALID the status test below still reads the error text from it.
struct Lengths {
  marvot_lengths *lengths = nullptr;
  ~Lengths() { marvot_lengths_free(lengths); }
};

// Holds a result and copies its arrays out into vectors, so that two results compare whole with
// ==, order included, and the copies do not depend on the handle's life.
struct Result {
  marvot_result *result = nullptr;
  ~Result() { marvot_result_free(result); }
  std::vector<int64_t> ids() const {
    size_t count = 0;
    const int64_t *ids = marvot_result_ids(result, &count);
    return std::vector<int64_t>(ids, ids + count);
  }
  std::vector<double> distances() const {
    size_t count = 0;
    const double *d = marvot_result_distances(result, &count);
    return std::vector<double>(d, d + count);
  }
};

// Runs once for each shared sample. A skip in SetUp keeps GoogleTest from running the test body,
// so the body can use the sample paths without checking for them.
class OpenSource : public ::testing::TestWithParam<SourceSample> {
 protected:
  void SetUp() override {
    if (samples_folder().empty()) GTEST_SKIP() << "no shared samples on this machine";
  }
};

TEST_P(OpenSource, GivesTheNetworkAndLengthsOfItsImportedTables) {
  const SourceSample &sample = GetParam();
  ScratchDir dir;
  const std::string imported = import_sample(dir, sample);
  const std::string dflow_text = read_file(imported + "dflow.txt");
  Network source, table;
  // Filled beforehand, so that the check for an empty message below proves that a successful open
  // writes the buffer and does not merely leave it alone.
  char message[512] = "not written";
  ASSERT_EQ(marvot_open_source(source_path(sample).c_str(), nullptr, &source.net, message,
                               sizeof message),
            MARVOT_OK)
      << message;
  EXPECT_STREQ(message, "");
  ASSERT_EQ(marvot_open((imported + "dflow.txt").c_str(), nullptr, &table.net), MARVOT_OK);
  marvot_info a{}, b{};
  ASSERT_EQ(marvot_network_info(source.net, &a), MARVOT_OK);
  ASSERT_EQ(marvot_network_info(table.net, &b), MARVOT_OK);
  EXPECT_EQ(a.links, b.links);
  EXPECT_EQ(a.reaches, b.reaches);
  // Checked on the source alone: each of its rows must have become a link, and its ids are held in
  // 64 bits though no options asked for that.
  EXPECT_EQ(a.skipped, 0);
  EXPECT_EQ(a.id_width, 64);

  // The starts come from the imported text, not from either network, so both networks are asked
  // exactly the same questions.
  const std::vector<int64_t> outlets = outlets_of(dflow_text);
  const std::vector<int64_t> reaches = reaches_of(dflow_text);
  Result up_source, up_table, all_source, all_table;
  ASSERT_EQ(marvot_navigate_batch(source.net, outlets.data(), outlets.size(), MARVOT_N03,
                                  &up_source.result), MARVOT_OK);
  ASSERT_EQ(marvot_navigate_batch(table.net, outlets.data(), outlets.size(), MARVOT_N03,
                                  &up_table.result), MARVOT_OK);
  EXPECT_EQ(up_source.ids(), up_table.ids());
  // A lower bound and not an equality, so the check does not depend on how often a reach above two
  // outlets is given. It also keeps two empty results from passing as equal.
  EXPECT_GE(up_source.ids().size(), reaches.size());  // every reach lies above some outlet
  // The walks are bit flags, so one batch call runs all four from each start.
  const uint32_t every = MARVOT_N01 | MARVOT_N02 | MARVOT_N03 | MARVOT_N04;
  ASSERT_EQ(marvot_navigate_batch(source.net, reaches.data(), reaches.size(), every,
                                  &all_source.result), MARVOT_OK);
  ASSERT_EQ(marvot_navigate_batch(table.net, reaches.data(), reaches.size(), every,
                                  &all_table.result), MARVOT_OK);
  EXPECT_EQ(all_source.ids(), all_table.ids());

  // The source's lengths read as its lengths.txt, error or not.
  Lengths own, file;
  // Both statuses are kept and first compared with each other, then required to be MARVOT_OK, so a
  // disagreement between the two readings is reported as such.
  const marvot_status own_status =
      marvot_lengths_of_source(source.net, MARVOT_MISSING_LENGTH_ZERO, &own.lengths);
  const marvot_status file_status = marvot_lengths_open(
      table.net, (imported + "lengths.txt").c_str(), MARVOT_MISSING_LENGTH_ZERO, &file.lengths);
  ASSERT_EQ(own_status, file_status);
  ASSERT_EQ(own_status, MARVOT_OK);
  marvot_lengths_report own_report{}, file_report{};
  ASSERT_EQ(marvot_lengths_info(own.lengths, &own_report), MARVOT_OK);
  ASSERT_EQ(marvot_lengths_info(file.lengths, &file_report), MARVOT_OK);
  EXPECT_EQ(own_report.zeroed, file_report.zeroed);
  EXPECT_STREQ(own_report.warnings, file_report.warnings);
  // Each network is paired with the lengths made for it. The distances are compared without
  // tolerance, so a length that lost a digit on its way through lengths.txt would fail here.
  for (int64_t outlet : outlets) {
    Result d_source, d_table;
    ASSERT_EQ(marvot_distances(source.net, own.lengths, outlet, MARVOT_UPSTREAM, MARVOT_NO_LIMIT,
                               &d_source.result), MARVOT_OK);
    ASSERT_EQ(marvot_distances(table.net, file.lengths, outlet, MARVOT_UPSTREAM, MARVOT_NO_LIMIT,
                               &d_table.result), MARVOT_OK);
    EXPECT_EQ(d_source.ids(), d_table.ids());
    EXPECT_EQ(d_source.distances(), d_table.distances());  // bit for bit
  }
}

INSTANTIATE_TEST_SUITE_P(Shared, OpenSource,
                         ::testing::ValuesIn(kSourceSamples, kSourceSamples + kSourceSampleCount),
                         [](const ::testing::TestParamInfo<SourceSample> &param) {
                           // GoogleTest needs these names to be unique and made of letters, digits
                           // and underscores; a sample's name becomes the end of the test's name.
                           return std::string(param.param.name);
                         });

TEST(OpenSourceStatus, SaysWhyASourceCannotBeRead) {
  ScratchDir dir;
  // Neither plain.csv nor text.gpkg can be read as a network, while rivers.csv is sound, so the
  // cases that use rivers.csv can fail only by their options.
  ASSERT_TRUE(write_file(dir.path + "plain.csv", "name,size\na,1\n"));
  ASSERT_TRUE(write_file(dir.path + "text.gpkg", "not a GeoPackage\n"));
  ASSERT_TRUE(write_file(dir.path + "rivers.csv", "HYRIV_ID,NEXT_DOWN,LENGTH_KM\n10,0,1\n11,10,2\n"));
  // The braces zero every member, so an option not set below counts as left out.
  marvot_source_options fields{};
  fields.id_field = "HYRIV_ID";
  fields.to_field = "NEXT_DOWN";
  marvot_source_options from_and_length{};
  from_and_length.from_field = "a";
  from_and_length.to_field = "b";
  from_and_length.length_field = "c";
  marvot_source_options bad_layout{};
  bad_layout.layout = "shp";
  marvot_source_options auto_layout{};
  auto_layout.layout = "auto";
  marvot_source_options bad_width{};
  bad_width.open.id_width = 16;
  struct Case {
    const char *name;
    std::string path;
    const marvot_source_options *options;
    marvot_status status;
    std::string message;  // what the message holds
  };
  // The options are held by pointer, so the structs above must outlive this array and stay
  // unchanged until the loop has run.
  const Case cases[] = {
      {"missing", dir.path + "none.gpkg", nullptr, MARVOT_TABLE_MISSING, "no such file or folder"},
      {"not a geopackage", dir.path + "text.gpkg", nullptr, MARVOT_SOURCE_INVALID,
       "cannot be opened as a network source"},
      {"no layout", dir.path + "plain.csv", &auto_layout, MARVOT_SOURCE_INVALID,
       "matches no known layout; it holds layer plain (fields name, size)"},
      {"fields missing", dir.path + "plain.csv", &fields, MARVOT_SOURCE_INVALID,
       "has the fields HYRIV_ID and NEXT_DOWN"},
      {"unknown layout", dir.path + "rivers.csv", &bad_layout, MARVOT_INVALID_ARGUMENT,
       "the layout is one of auto, nhdplusv2"},
      {"length with from", dir.path + "rivers.csv", &from_and_length, MARVOT_INVALID_ARGUMENT,
       "length_field and area_field need id_field"},
      {"id width", dir.path + "rivers.csv", &bad_width, MARVOT_INVALID_ARGUMENT,
       "invalid argument"},
  };
  for (const Case &c : cases) {
    // The starting value is a non-null address that is no network, so the null check passes only
    // if the call itself clears the pointer. It is compared, not used.
    marvot_network *net = reinterpret_cast<marvot_network *>(&dir);  // set to null on failure
    char message[256];
    EXPECT_EQ(marvot_open_source(c.path.c_str(), c.options, &net, message, sizeof message), c.status)
        << c.name;
    EXPECT_EQ(net, nullptr) << c.name;
    EXPECT_NE(std::string(message).find(c.message), std::string::npos) << c.name << ": " << message;
  }
  // A message cut to the room given, and none asked for.
  marvot_network *net = nullptr;
  // Room for seven characters and the terminator: a length of exactly 7 shows that the longer
  // message was cut and still ended properly.
  char small[8];
  EXPECT_EQ(marvot_open_source((dir.path + "none.gpkg").c_str(), nullptr, &net, small, sizeof small),
            MARVOT_TABLE_MISSING);
  EXPECT_EQ(std::strlen(small), 7u);
  EXPECT_EQ(marvot_open_source((dir.path + "none.gpkg").c_str(), nullptr, &net, nullptr, 0),
            MARVOT_TABLE_MISSING);
  EXPECT_EQ(marvot_open_source(nullptr, nullptr, &net, nullptr, 0), MARVOT_INVALID_ARGUMENT);
  // Nothing here creates x.gpkg, yet the answer is not MARVOT_TABLE_MISSING: the missing output
  // pointer is reported ahead of the missing file.
  EXPECT_EQ(marvot_open_source("x.gpkg", nullptr, nullptr, nullptr, 0), MARVOT_INVALID_ARGUMENT);
  EXPECT_STREQ(marvot_status_name(MARVOT_SOURCE_INVALID), "MARVOT_SOURCE_INVALID");
  EXPECT_STREQ(marvot_status_name(MARVOT_SOURCE_UNAVAILABLE), "MARVOT_SOURCE_UNAVAILABLE");

  // A table of another layout, its fields named, its lengths its own; a
  // network of a flow table has none.
  Network rivers;
  // Set only now because the "fields missing" case above points at this same struct and expects a
  // message naming two fields.
  fields.length_field = "LENGTH_KM";
  ASSERT_EQ(marvot_open_source((dir.path + "rivers.csv").c_str(), &fields, &rivers.net, nullptr, 0),
            MARVOT_OK);
  Lengths own;
  ASSERT_EQ(marvot_lengths_of_source(rivers.net, 0, &own.lengths), MARVOT_OK);
  Result up;
  ASSERT_EQ(marvot_distances(rivers.net, own.lengths, 10, MARVOT_UPSTREAM, MARVOT_NO_LIMIT,
                             &up.result), MARVOT_OK);
  // Going up, a reach lies at the sum of the lengths below it, the start's included and its own
  // left out: 11 is at 1, the length of 10, and not at 2, its own.
  EXPECT_EQ(up.ids(), (std::vector<int64_t>{10, 11}));
  EXPECT_EQ(up.distances(), (std::vector<double>{0, 1}));
  Network table;
  // The first line is a header whatever it says; the one link is 11 to 10.
  const std::string text = "h\n11,10,0,709\n";
  ASSERT_EQ(marvot_open_text(text.data(), text.size(), nullptr, &table.net), MARVOT_OK);
  Lengths none;
  EXPECT_EQ(marvot_lengths_of_source(table.net, 0, &none.lengths), MARVOT_LENGTHS_INVALID);
  marvot_lengths_report report{};
  ASSERT_EQ(marvot_lengths_info(none.lengths, &report), MARVOT_OK);
  EXPECT_STREQ(report.error, "the network's source holds no lengths");
}

// The a.* names are not created and the files written are empty, so the answer for a file rests on
// its name. A folder is judged by its name or by what it holds.
TEST(OpenSourceNames, TellSourcesFromFlowTables) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.path + "n.gdb");
  std::filesystem::create_directories(dir.path + "plain");
  std::filesystem::create_directories(dir.path + "tables");
  std::filesystem::create_directories(dir.path + "distribution/NHDPlusAttributes");
  // The extension is in capitals to show that case does not matter inside a folder either.
  ASSERT_TRUE(write_file(dir.path + "tables/riv.DBF", ""));
  ASSERT_TRUE(write_file(dir.path + "plain/dflow.txt", ""));
  // GDAL reads a folder as one source of its shapefiles and dBASE tables
  // alone: a folder of GeoPackages or JSON files stays a folder.
  ASSERT_TRUE(write_file(dir.path + "plain/settings.json", "{}"));
  ASSERT_TRUE(write_file(dir.path + "plain/a.gpkg", ""));
  const std::pair<std::string, int> cases[] = {
      {"a.gpkg", 1},         {"a.GPKG", 1},          {"a.shp", 1},
      {"a.dbf", 1},          {"a.nc", 1},            {"a.geojson", 1},
      {"a.json", 1},         {"a.fgb", 1},           {"a.sqlite", 1},
      {"a.gml", 1},          {"a.parquet", 1},       {dir.path + "n.gdb", 1},
      {dir.path + "tables", 1}, {dir.path + "distribution", 1},
      {"dflow.txt", 0},      {"table.csv", 0},       {"/dev/stdin", 0},
      {dir.path + "plain", 0}, {"gpkg", 0},          {"", 0},
  };
  for (const auto &[path, is_source] : cases) EXPECT_EQ(marvot_is_source(path.c_str()), is_source) << path;
  EXPECT_EQ(marvot_is_source(nullptr), 0);
}

// marvot_open_links: the network of the rows a table would hold.
TEST(OpenLinks, GiveTheNetworkOfTheSameRowsAsATable) {
  // The rows hold a braid at 5, reach 0, a negative id, codes 714 and 710, and an id too large for
  // 32 bits, so the width 32 run shows that both ways in treat such an id alike.
  const std::vector<int64_t> from = {0, 5, 5, 6, 7, -3, 10000700031282};
  const std::vector<int64_t> to = {5, 6, 7, 8, 8, 8, 5};
  const std::vector<int32_t> levels = {0, 0, 1, 0, 0, 2, 0};
  const std::vector<int32_t> codes = {714, 709, 709, 709, 709, 710, 709};
  std::string text = "from_id,to_id,branch_level,flow_code\n";
  for (size_t k = 0; k < from.size(); ++k)
    text += std::to_string(from[k]) + "," + std::to_string(to[k]) + "," +
            std::to_string(levels[k]) + "," + std::to_string(codes[k]) + "\n";
  for (int32_t width : {32, 64}) {
    marvot_options options{};
    options.id_width = width;
    Network links, table;
    ASSERT_EQ(marvot_open_links(from.size(), from.data(), to.data(), levels.data(), codes.data(),
                                &options, &links.net), MARVOT_OK);
    ASSERT_EQ(marvot_open_text(text.data(), text.size(), &options, &table.net), MARVOT_OK);
    // 99 stands in no row, so an unknown start is compared as well.
    const std::vector<int64_t> starts = {5, 6, 7, 8, -3, 10000700031282, 0, 99};
    // One walk at a time, so a failure names the walk that differs.
    for (uint32_t walks : {MARVOT_N01, MARVOT_N02, MARVOT_N03, MARVOT_N04}) {
      Result a, b;
      ASSERT_EQ(marvot_navigate_batch(links.net, starts.data(), starts.size(), walks, &a.result),
                MARVOT_OK);
      ASSERT_EQ(marvot_navigate_batch(table.net, starts.data(), starts.size(), walks, &b.result),
                MARVOT_OK);
      EXPECT_EQ(a.ids(), b.ids()) << "width " << width << ", walks " << walks;
    }
  }
  // Levels and codes left out are level 0 and code 709.
  Network plain, table;
  // Skipping the first row and taking three gives 5 to 6, 5 to 7 and 6 to 8. The second has level
  // 1 in the arrays above, but with the levels left out it must read as 0.
  ASSERT_EQ(marvot_open_links(3, from.data() + 1, to.data() + 1, nullptr, nullptr, nullptr,
                              &plain.net), MARVOT_OK);
  const std::string rows = "h\n5,6,0,709\n5,7,0,709\n6,8,0,709\n";
  ASSERT_EQ(marvot_open_text(rows.data(), rows.size(), nullptr, &table.net), MARVOT_OK);
  Result a, b;
  ASSERT_EQ(marvot_navigate(plain.net, 5, MARVOT_N04, &a.result), MARVOT_OK);
  ASSERT_EQ(marvot_navigate(table.net, 5, MARVOT_N04, &b.result), MARVOT_OK);
  EXPECT_EQ(a.ids(), b.ids());
  // The four are 5, 6, 7 and 8: both arms of the braid are walked, and the equality above is not
  // one of empty lists.
  EXPECT_EQ(a.ids().size(), 4u);

  marvot_network *net = nullptr;
  // No rows is an empty table even with null arrays; a null array is an invalid argument only once
  // rows are claimed, as in the next call.
  EXPECT_EQ(marvot_open_links(0, nullptr, nullptr, nullptr, nullptr, nullptr, &net),
            MARVOT_TABLE_EMPTY);
  EXPECT_EQ(marvot_open_links(2, nullptr, to.data(), nullptr, nullptr, nullptr, &net),
            MARVOT_INVALID_ARGUMENT);
  EXPECT_EQ(marvot_open_links(1, from.data(), to.data(), nullptr, nullptr, nullptr, nullptr),
            MARVOT_INVALID_ARGUMENT);
  EXPECT_EQ(net, nullptr);
}

}  // namespace
