// libmarvot as a build without GDAL makes it (the DLLs, a static archive):
// a source is MARVOT_SOURCE_UNAVAILABLE with the reason, and everything
// that needs no reader (telling sources by name, links from arrays) works.
#include <gtest/gtest.h>

#include "marvot.h"
#include "test_support.h"

namespace {

TEST(SourcesWithoutGdal, AreUnavailableWithTheReason) {
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir.path + "rivers.csv", "HYRIV_ID,NEXT_DOWN\n10,0\n11,10\n"));
  ASSERT_TRUE(write_file(dir.path + "n.gpkg", ""));
  marvot_source_options fields{};
  fields.id_field = "HYRIV_ID";
  fields.to_field = "NEXT_DOWN";
  for (const auto &[path, options] :
       {std::pair<std::string, const marvot_source_options *>{dir.path + "n.gpkg", nullptr},
        {dir.path + "rivers.csv", &fields}}) {
    marvot_network *net = nullptr;
    char message[128];
    EXPECT_EQ(marvot_open_source(path.c_str(), options, &net, message, sizeof message),
              MARVOT_SOURCE_UNAVAILABLE);
    EXPECT_STREQ(message, "built without GDAL");
    EXPECT_EQ(net, nullptr);
  }
  // What is missing is still told as missing.
  marvot_network *net = nullptr;
  EXPECT_EQ(marvot_open_source((dir.path + "none.gpkg").c_str(), nullptr, &net, nullptr, 0),
            MARVOT_TABLE_MISSING);
  EXPECT_EQ(marvot_is_source((dir.path + "n.gpkg").c_str()), 1);
  const int64_t from[] = {11}, to[] = {10};
  ASSERT_EQ(marvot_open_links(1, from, to, nullptr, nullptr, nullptr, &net), MARVOT_OK);
  marvot_result *result = nullptr;
  ASSERT_EQ(marvot_navigate(net, 11, MARVOT_N01, &result), MARVOT_OK);
  size_t count = 0;
  const int64_t *ids = marvot_result_ids(result, &count);
  EXPECT_EQ(std::vector<int64_t>(ids, ids + count), (std::vector<int64_t>{11, 10}));
  marvot_result_free(result);
  marvot_close(net);
}

}  // namespace
