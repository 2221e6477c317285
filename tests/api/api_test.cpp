// The program interface on small fixtures: what each function gives, every
// bad input, and storage running out.
#include <gtest/gtest.h>

#include <cstring>

#include "api_support.h"

namespace {

// Declared ahead of kTributaries, which is built from it: strings at namespace scope in one file
// are initialised in order of declaration.
const std::string kHeader = "from_id,to_id,branch_level,flow_code\r\n";
// Tributaries joining the mainstem 11 -> 12 -> 13; line 5 is skipped.
const std::string kTributaries = kHeader +
                                 "11,12,0,709\r\n12,13,0,709\r\n15,13,1,709\r\n7,8\r\n"
                                 "16,15,0,709\r\n17,12,2,709\r\n";

// The ids are compared in order as well as by content. From 13, N03 lists the main path 13, 12, 11
// first, then 15 with 16 above it, then 17. Where N01 and N04 are asked together from 16, the
// reaches appear once, not once per walk.
TEST(ProgramApi, WalksGiveTheReachesOfTheCall) {
  NetworkPtr net = open_text(kTributaries, 64);
  ASSERT_TRUE(net);
  struct Row {
    int64_t start;
    uint32_t walks;
    std::vector<int64_t> ids;
  };
  const Row rows[] = {
      {13, MARVOT_N03, {13, 12, 11, 15, 16, 17}},
      {16, MARVOT_N01, {16, 15, 13}},
      {13, MARVOT_N02, {13, 12, 11}},
      {11, MARVOT_N04, {11, 12, 13}},
      {16, MARVOT_N01 | MARVOT_N04, {16, 15, 13}},
      {99, MARVOT_N01, {99}},  // in no link: itself, as the call gives
      {0, MARVOT_N01 | MARVOT_N02 | MARVOT_N03 | MARVOT_N04, {}},
      {13, 0, {}},
  };
  for (const Row &row : rows) {
    const Walked w = walk(net.get(), row.start, row.walks);
    EXPECT_EQ(w.status, MARVOT_OK);
    EXPECT_EQ(w.ids, row.ids) << "start " << row.start << " " << checks_field(row.walks);
    EXPECT_EQ(w.errors, 0u);
  }
}

TEST(ProgramApi, InfoTellsLinksReachesAndSkippedLines) {
  NetworkPtr net = open_text(kTributaries, 32);
  ASSERT_TRUE(net);
  marvot_info info;
  // A field that the call left unwritten then holds all ones, not a 0 or 1 that could pass for an
  // answer.
  std::memset(&info, 0xFF, sizeof info);
  ASSERT_EQ(marvot_network_info(net.get(), &info), MARVOT_OK);
  EXPECT_EQ(info.links, 5);
  EXPECT_EQ(info.reaches, 6);
  EXPECT_EQ(info.id_width, 32);
  ASSERT_EQ(info.skipped, 1);
  EXPECT_EQ(info.skipped_lines[0], 5);
  EXPECT_EQ(info.threads, 1);  // as opened
}

// The links run from 11 to 12 to 13 and back to 11. The call still succeeds: the cycle is told by
// the error bit of a walk, here N01, and the bit of N02, which was not asked for, stays clear.
TEST(ProgramApi, ACycleIsANavigationErrorOfItsWalk) {
  NetworkPtr net = open_text(kHeader + "11,12,0,709\r\n12,13,0,709\r\n13,11,0,709\r\n", 64);
  ASSERT_TRUE(net);
  const Walked down = walk(net.get(), 11, MARVOT_N01 | MARVOT_N03);
  EXPECT_EQ(down.status, MARVOT_OK);
  EXPECT_EQ(down.errors & MARVOT_N01, MARVOT_N01);
  EXPECT_EQ(down.errors & MARVOT_N02, 0u);
}

// The ids of all starts stand in one array, and start k owns those from offsets[k] up to offsets[k
// + 1], so there is one offset more than starts. Start 0 gives nothing, which shows as 3, 3; the
// second 16 is answered again in full, from 3 or 4 onwards: 99 takes 3 to 4 and the repeat 4 to 7.
TEST(ProgramApi, BatchGivesEachStartItsReachesAndErrors) {
  NetworkPtr net = open_text(kTributaries, 64);
  ASSERT_TRUE(net);
  const int64_t starts[] = {16, 0, 99, 16};
  marvot_result *result = nullptr;
  ASSERT_EQ(marvot_navigate_batch(net.get(), starts, 4, MARVOT_N01, &result), MARVOT_OK);
  size_t count = 0;
  const int64_t *ids = marvot_result_ids(result, &count);
  EXPECT_EQ(std::vector<int64_t>(ids, ids + count),
            (std::vector<int64_t>{16, 15, 13, 99, 16, 15, 13}));
  const int64_t *offsets = marvot_result_offsets(result, &count);
  EXPECT_EQ(std::vector<int64_t>(offsets, offsets + count),
            (std::vector<int64_t>{0, 3, 3, 4, 7}));
  // Index 4 is one past the four starts, and still gives 0.
  EXPECT_EQ(marvot_result_errors(result, 4), 0u);
  marvot_result_free(result);
}

// 55000100000001 leaves 3043774721 modulo 2^32, which is past the end of int32_t and so becomes
// -1251192575, the wrapped id expected from the narrow network. At width 64 the id 11 is in no
// link, since 4294967307 is kept whole, and its walk gives just the start.
TEST(ProgramApi, Width32ReadsIdsAsTheCallDoesAnd64KeepsThem) {
  // 4294967307 is 11 modulo 2^32; 55000100000001 is a 14-digit id.
  const std::string table = kHeader + "4294967307,12,0,709\r\n12,55000100000001,0,709\r\n";
  NetworkPtr wide = open_text(table, 64);
  NetworkPtr narrow = open_text(table, 32);
  ASSERT_TRUE(wide && narrow);
  EXPECT_EQ(walk(wide.get(), 4294967307, MARVOT_N01).ids,
            (std::vector<int64_t>{4294967307, 12, 55000100000001}));
  const int64_t wrapped = static_cast<int32_t>(55000100000001 & 0xFFFFFFFF);
  EXPECT_EQ(walk(narrow.get(), 11, MARVOT_N01).ids, (std::vector<int64_t>{11, 12, wrapped}));
  // The start too is read modulo 2^32.
  EXPECT_EQ(walk(narrow.get(), 4294967307, MARVOT_N01).ids, (std::vector<int64_t>{11, 12, wrapped}));
  EXPECT_EQ(walk(wide.get(), 11, MARVOT_N01).ids, (std::vector<int64_t>{11}));
}

TEST(ProgramApi, BadInputGivesAStatusNeverACrash) {
  ScratchDir dir;
  write_file(dir.path + "empty.txt", "");
  write_file(dir.path + "header.txt", kHeader);
  write_file(dir.path + "short.txt", kHeader + "1,2\r\n3\r\n");
  write_file(dir.path + "net.txt", kTributaries);
  const std::string missing = dir.path + "missing.txt";
  // A non-null address that is no network, so that a null seen below must have been written by an
  // open.
  marvot_network *net = reinterpret_cast<marvot_network *>(&dir);  // must be overwritten
  // Each of the two options has one field out of range, so the status can come from that field
  // alone.
  const marvot_options bad_width{16, 0};
  const marvot_options bad_threads{64, -1};
  struct Row {
    const char *what;
    marvot_status got;
    marvot_status want;
  };
  // The opens run while the array is filled, top to bottom, before the loop compares them. They
  // share net, so an open that succeeds has no place in this list: the next one would overwrite
  // the network.
  const Row opens[] = {
      {"null path", marvot_open(nullptr, nullptr, &net), MARVOT_INVALID_ARGUMENT},
      {"missing", marvot_open(missing.c_str(), nullptr, &net), MARVOT_TABLE_MISSING},
      {"directory", marvot_open(dir.path.c_str(), nullptr, &net), MARVOT_TABLE_IS_DIRECTORY},
      {"empty", marvot_open((dir.path + "empty.txt").c_str(), nullptr, &net), MARVOT_TABLE_EMPTY},
      {"header only", marvot_open((dir.path + "header.txt").c_str(), nullptr, &net),
       MARVOT_TABLE_EMPTY},
      {"short lines", marvot_open((dir.path + "short.txt").c_str(), nullptr, &net),
       MARVOT_TABLE_EMPTY},
      {"width 16", marvot_open((dir.path + "net.txt").c_str(), &bad_width, &net),
       MARVOT_INVALID_ARGUMENT},
      {"threads -1", marvot_open((dir.path + "net.txt").c_str(), &bad_threads, &net),
       MARVOT_INVALID_ARGUMENT},
      {"null text", marvot_open_text(nullptr, 5, nullptr, &net), MARVOT_INVALID_ARGUMENT},
      {"no text", marvot_open_text(nullptr, 0, nullptr, &net), MARVOT_TABLE_EMPTY},
  };
  for (const Row &row : opens) {
    EXPECT_EQ(row.got, row.want) << row.what;
    EXPECT_EQ(net, nullptr) << row.what;
  }
  EXPECT_EQ(marvot_open(missing.c_str(), nullptr, nullptr), MARVOT_INVALID_ARGUMENT);
  EXPECT_EQ(marvot_open_text("x", 1, nullptr, nullptr), MARVOT_INVALID_ARGUMENT);

  ASSERT_EQ(marvot_open((dir.path + "net.txt").c_str(), nullptr, &net), MARVOT_OK);
  // opened closes the network at the end of the test; net stays in use below as a plain pointer to
  // the same object.
  NetworkPtr opened(net);
  marvot_info info;
  marvot_result *result = reinterpret_cast<marvot_result *>(&dir);
  const int64_t start = 13;
  // 16 is the first bit past the four walks N01 to N04. A null array of starts is refused with a
  // count of 2 but accepted further down with a count of 0.
  const Row calls[] = {
      {"info of null", marvot_network_info(nullptr, &info), MARVOT_INVALID_ARGUMENT},
      {"info into null", marvot_network_info(net, nullptr), MARVOT_INVALID_ARGUMENT},
      {"navigate null", marvot_navigate(nullptr, 13, MARVOT_N01, &result), MARVOT_INVALID_ARGUMENT},
      {"unknown walk bits", marvot_navigate(net, 13, 16, &result), MARVOT_INVALID_ARGUMENT},
      {"batch of null starts", marvot_navigate_batch(net, nullptr, 2, MARVOT_N01, &result),
       MARVOT_INVALID_ARGUMENT},
      {"batch of null network", marvot_navigate_batch(nullptr, &start, 1, MARVOT_N01, &result),
       MARVOT_INVALID_ARGUMENT},
  };
  for (const Row &row : calls) {
    EXPECT_EQ(row.got, row.want) << row.what;
    EXPECT_EQ(result, nullptr) << row.what;
  }
  EXPECT_EQ(marvot_navigate(net, 13, MARVOT_N01, nullptr), MARVOT_INVALID_ARGUMENT);
  EXPECT_EQ(marvot_navigate_batch(net, &start, 1, MARVOT_N01, nullptr), MARVOT_INVALID_ARGUMENT);

  // No starts: success, nothing in it.
  ASSERT_EQ(marvot_navigate_batch(net, nullptr, 0, MARVOT_N01, &result), MARVOT_OK);
  // A value the calls would not give here, so that the 0 expected after an accessor is known to be
  // written by it.
  size_t count = 99;
  EXPECT_EQ(marvot_result_ids(result, &count), nullptr);
  EXPECT_EQ(count, 0u);
  marvot_result_free(result);

  // The accessors of a null result.
  count = 99;
  EXPECT_EQ(marvot_result_ids(nullptr, &count), nullptr);
  EXPECT_EQ(count, 0u);
  count = 99;
  EXPECT_EQ(marvot_result_offsets(nullptr, &count), nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(marvot_result_errors(nullptr, 0), 0u);
  marvot_result_free(nullptr);
  marvot_close(nullptr);
}

// Every status by value: its name as the header spells it and its text;
// past the last one, the unknown row.
TEST(ProgramApi, EveryStatusHasItsNameAndText) {
  // A status added after MARVOT_ATTRIBUTE_INPUTS_OTHER_NETWORK makes the last row fail, as that
  // row expects the value one past it to be unknown; the new status then needs a row of its own
  // and the last row a new base. status is an int so that it can hold -1 and that value.
  const struct {
    int status;
    const char *name;
    const char *text;
  } rows[] = {
      {MARVOT_OK, "MARVOT_OK", "success"},
      {MARVOT_INVALID_ARGUMENT, "MARVOT_INVALID_ARGUMENT",
       "invalid argument: a null pointer, an id width other than 32 or 64, a negative thread "
       "count, unknown walk bits or unknown lengths flags"},
      {MARVOT_TABLE_MISSING, "MARVOT_TABLE_MISSING", "the flow table does not exist"},
      {MARVOT_TABLE_IS_DIRECTORY, "MARVOT_TABLE_IS_DIRECTORY", "the flow table is a directory"},
      {MARVOT_TABLE_NOT_OPENED, "MARVOT_TABLE_NOT_OPENED", "the flow table cannot be opened"},
      {MARVOT_TABLE_READ_FAILED, "MARVOT_TABLE_READ_FAILED",
       "the flow table could not be read in full"},
      {MARVOT_TABLE_EMPTY, "MARVOT_TABLE_EMPTY", "the flow table holds no record"},
      {MARVOT_OUT_OF_MEMORY, "MARVOT_OUT_OF_MEMORY", "out of memory"},
      {MARVOT_INTERNAL_ERROR, "MARVOT_INTERNAL_ERROR", "internal error"},
      {MARVOT_LENGTHS_INVALID, "MARVOT_LENGTHS_INVALID", "the lengths table has an error"},
      {MARVOT_CANCELLED, "MARVOT_CANCELLED", "the call was cancelled"},
      {MARVOT_LIMIT_NAN, "MARVOT_LIMIT_NAN", "the distance limit is NaN"},
      {MARVOT_DIRECTION_INVALID, "MARVOT_DIRECTION_INVALID",
       "the direction is neither MARVOT_UPSTREAM (1) nor MARVOT_DOWNSTREAM (2)"},
      {MARVOT_K_ZERO, "MARVOT_K_ZERO", "k is 0: ask for at least one nearest target"},
      {MARVOT_LENGTHS_OTHER_NETWORK, "MARVOT_LENGTHS_OTHER_NETWORK",
       "the lengths were read for another network"},
      {MARVOT_COUNT_TOO_LARGE, "MARVOT_COUNT_TOO_LARGE",
       "a count of starts or targets too large for any storage"},
      {MARVOT_ID_OUTSIDE_WIDTH, "MARVOT_ID_OUTSIDE_WIDTH",
       "an id outside the network's width: a network of id width 32 holds ids from -2147483648 "
       "to 2147483647"},
      {MARVOT_SOURCE_UNAVAILABLE, "MARVOT_SOURCE_UNAVAILABLE",
       "built without GDAL: this library reads no native source"},
      {MARVOT_SOURCE_INVALID, "MARVOT_SOURCE_INVALID", "the source cannot be read as a network"},
      {MARVOT_AREAS_INVALID, "MARVOT_AREAS_INVALID", "the areas table has an error"},
      {MARVOT_AREAS_OTHER_NETWORK, "MARVOT_AREAS_OTHER_NETWORK",
       "the areas were read for another network"},
      {MARVOT_ATTRIBUTE_INPUTS_INVALID, "MARVOT_ATTRIBUTE_INPUTS_INVALID", "the attribute inputs have an error"},
      {MARVOT_ATTRIBUTE_INPUTS_OTHER_NETWORK, "MARVOT_ATTRIBUTE_INPUTS_OTHER_NETWORK",
       "the attribute inputs were made for another network"},
      {-1, "MARVOT_UNKNOWN_STATUS", "unknown status"},
      {MARVOT_ATTRIBUTE_INPUTS_OTHER_NETWORK + 1, "MARVOT_UNKNOWN_STATUS", "unknown status"},
  };
  for (const auto &row : rows) {
    EXPECT_STREQ(marvot_status_name(row.status), row.name) << row.status;
    EXPECT_STREQ(marvot_status_text(row.status), row.text) << row.status;
  }
  // Pins the number itself: the rows above go by the constants and would not notice a status
  // renumbered together with its name and text.
  EXPECT_EQ(MARVOT_CANCELLED, 10);
  EXPECT_STREQ(marvot_version(), MARVOT_VERSION);
  EXPECT_STREQ(MARVOT_VERSION, MARVOT_NAVIGATE_VERSION);
}

// Every allocation of an open and of a navigation, made to fail in turn:
// each gives MARVOT_OUT_OF_MEMORY and leaks nothing (the sanitizer build
// checks that), until there are enough to succeed.
TEST(ProgramApi, StorageRunningOutIsAStatus) {
  int failures = 0;
  // n grows by one a round, so the failure moves one allocation further into the open until none
  // is left to fail.
  for (long n = 0;; ++n) {
    marvot_network *net = nullptr;
    const marvot_options options{64, 1};
    allocations_until_failure = n;
    const marvot_status status =
        marvot_open_text(kTributaries.data(), kTributaries.size(), &options, &net);
    // Switched off straight after the call, so that the checks, their messages and the next steps
    // can allocate.
    allocations_until_failure = -1;
    if (status == MARVOT_OK) {
      NetworkPtr opened(net);
      // This second search uses one network throughout, so it also shows that navigations which
      // ran out of storage leave the network fit for the next one. The walk after the success runs
      // with the counter off.
      for (long m = 0;; ++m) {
        marvot_result *result = nullptr;
        allocations_until_failure = m;
        const marvot_status walked = marvot_navigate(net, 13, MARVOT_N03 | MARVOT_N04, &result);
        allocations_until_failure = -1;
        if (walked == MARVOT_OK) {
          EXPECT_EQ(walk(net, 13, MARVOT_N03).ids, (std::vector<int64_t>{13, 12, 11, 15, 16, 17}));
          marvot_result_free(result);
          break;
        }
        ASSERT_EQ(walked, MARVOT_OUT_OF_MEMORY) << "allocation " << m;
        ASSERT_EQ(result, nullptr);
        ++failures;
      }
      break;
    }
    ASSERT_EQ(status, MARVOT_OUT_OF_MEMORY) << "allocation " << n;
    ASSERT_EQ(net, nullptr);
    ++failures;
  }
  // If the counter were not at work, the first open and the first navigation would both succeed
  // and failures would be 0, with the loops passing unnoticed.
  EXPECT_GT(failures, 5);
}

}  // namespace
