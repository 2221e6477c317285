// Hostile inputs, one row each with the behaviour it gets: the return value
// or exit status, and every byte of every file the call leaves behind. A
// row also proves that nothing else is written: the scratch folder holds
// what the row laid there and the files it names, nothing more.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "flow/flow.h"
#include "marvot_navigate.h"
#include "reference.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// 10 times 2^20, or 10,485,760 bytes: the size of the oversized fields, lines and headers below.
constexpr size_t k10MB = 10u << 20;

// The parts are functions of `dir` because the rows are built before a scratch folder exists. This
// also puts off making the 10 MB strings until the row that needs them runs.
struct Row {
  std::string name;
  // Lays the files that the call finds, in the scratch folder `dir`.
  std::function<void(const std::string &dir)> lay;
  // The request; a row whose request is null sends a null pointer.
  std::function<std::string(const std::string &dir)> request;
  // Looked at only when `child` is false. It spares the test from calling `request`, which is an
  // empty function in such a row and would throw.
  bool null_request = false;
  // Through marvot-navigate in a child process, for rows that end the
  // process; in this process otherwise.
  bool child = false;
  // The value drainnavigation must return, or the exit status of the child. Only child rows
  // consult `status_of`; the other two branches of the test compare with this field.
  int status = 0;
  // Where set, decides the status in place of `status`.
  std::function<int()> status_of;
  // The files the call writes, by path relative to `dir`.
  std::function<Tree(const std::string &dir)> writes;
};

std::string chain_table() { return kFlowHeader + link_line(11, 12, 0, 709) + link_line(12, 13, 0, 709); }

// With these fixed fields the table is net/dflow.txt, the messages go to t.out and the results to
// net/results.txt, all under `dir`.
Fields fields(const std::string &dir, const std::string &checks, const std::string &reach) {
  return {checks, reach, "t", "net/", "data", dir};
}

// The content is passed as a function so that large tables are made only when laid. `relative` is
// joined to `dir` with no separator, so `dir` has to end in a slash.
std::function<void(const std::string &)> table_at(const std::string &relative, std::function<std::string()> bytes) {
  return [relative, bytes](const std::string &dir) { write_file(dir + relative, bytes()); };
}

std::function<void(const std::string &)> chain_at(const std::string &relative) {
  return table_at(relative, chain_table);
}

// For calls that are refused: the folder must look just as the row laid it.
Tree no_files(const std::string &) { return {}; }

// The two files of a call that ran to its end.
Tree completed(const Fields &f, int32_t reach, int64_t records, int64_t skipped,
               const std::string &walk_lines, const std::vector<int32_t> &results) {
  // Names are plain joins: view "net/" gives net/results.txt, view "v" gives vresults.txt. Walk
  // lines and results are passed apart because they can differ: an N03 walk adds results but no
  // message line, and reach 0 can be logged without being a result.
  return {{f.cu + ".out", message_head(f, reach) + load_head(f.dir + f.view + "dflow.txt") +
                              load_done(records, skipped) + walk_lines + kNavigationDone},
          {f.view + "results.txt", results_text(results)}};
}

// The two files of a call whose table yields no record: the process ended.
Tree no_records(const Fields &f, int32_t reach, int64_t skipped) {
  std::string messages = message_head(f, reach) + load_head(f.dir + f.view + "dflow.txt");
  if (skipped != 0)
    messages += skipped_line(skipped);
  // The results file is expected even here, without a reach in it, and the messages end with the
  // no-records line in place of the load statistics.
  return {{f.cu + ".out", messages + kNoRecordsLine}, {f.view + "results.txt", results_text({})}};
}

// A call on the chain 11 to 12 to 13 whose N01 walk from `reach` outputs
// `reaches`.
Row n01_on_chain(const std::string &name, std::function<Fields(const std::string &)> make,
                 int32_t reach, std::vector<int32_t> reaches) {
  // `make` runs once each for laying, requesting and checking, so it must give the same fields for
  // the same `dir`. The row keeps status 0 and runs in this process.
  Row row;
  row.name = name;
  row.lay = [make](const std::string &dir) {
    const Fields f = make(dir);
    // Laid under the row's own view, since a row may rename that folder, as the non-ASCII one
    // does.
    write_file(dir + f.view + "dflow.txt", chain_table());
  };
  row.request = [make](const std::string &dir) { return make(dir).request(); };
  row.writes = [make, reach, reaches](const std::string &dir) {
    // The chain has two links and no bad line, hence 2 records and 0 skipped. N01 logs the same
    // reaches that it writes as results.
    return completed(make(dir), reach, 2, 0, output_lines(reaches, true), reaches);
  };
  return row;
}

// A call through marvot-navigate on the table `bytes` at net/dflow.txt.
Row on_table(const std::string &name, std::function<std::string()> bytes, const std::string &checks,
             const std::string &reach, int status, std::function<Tree(const Fields &)> writes) {
  Row row;
  row.name = name;
  row.lay = table_at("net/dflow.txt", bytes);
  row.request = [checks, reach](const std::string &dir) { return fields(dir, checks, reach).request(); };
  // A table without records ends the process that loads it, which would take the whole test
  // program down if called here.
  row.child = true;
  row.status = status;
  row.writes = [checks, reach, writes](const std::string &dir) { return writes(fields(dir, checks, reach)); };
  return row;
}

// A table whose outcome the plain rules decide, called with no check code:
// its load statistics, or the process end when no record is left.
Row by_the_rules(const std::string &name, std::function<std::string()> bytes) {
  // The reference loader works out the outcome from the same bytes. `bytes` is called anew for the
  // table, the messages and the status, so it must be repeatable. The check text "none" names no
  // walk, hence the empty walk lines and results. The status 0 given here is overridden by
  // `status_of`.
  Row row = on_table(name, bytes, "none", "11", 0, [bytes](const Fields &f) {
    const ref::Load load = ref::load_flow(bytes());
    if (load.records.empty()) return no_records(f, 11, load.skipped);
    return completed(f, 11, static_cast<int64_t>(load.records.size()), load.skipped, "", {});
  });
  row.status_of = [bytes] { return ref::load_flow(bytes()).records.empty() ? 1 : 0; };
  return row;
}

std::string random_bytes(uint32_t seed, size_t size, const std::string &alphabet) {
  // The standard fixes the output of mt19937 for a seed, so a seed gives the same bytes on every
  // platform. The library's distributions carry no such promise, so the raw draws are used.
  std::mt19937 gen(seed);
  std::string bytes(size, '\0');
  for (char &c : bytes) {
    const uint32_t r = gen();
    // An empty alphabet means all 256 byte values. Otherwise the remainder picks a character, and
    // one that is listed several times comes up that much more often.
    c = alphabet.empty() ? static_cast<char>(r & 0xFF) : alphabet[r % alphabet.size()];
  }
  return bytes;
}

std::vector<Row> hostile_rows() {
  std::vector<Row> rows;
  // A good table is laid, so that status 2 and the untouched folder can come only from the request
  // itself.
  auto bad_request = [&rows](const std::string &name, std::function<std::string(const std::string &)> request) {
    Row row;
    row.name = name;
    row.lay = chain_at("net/dflow.txt");
    row.request = request;
    row.status = 2;
    row.writes = no_files;
    rows.push_back(row);
  };
  bad_request("only_backticks", [](const std::string &) { return "``````"; });
  bad_request("empty_request", [](const std::string &) { return ""; });
  // Four separators make five fields; the data path is the one left out.
  bad_request("five_fields", [](const std::string &dir) { return "N01`11`t`net/`" + dir; });
  // All five separators are there, but the data path between the last two is empty, which is
  // refused just like a missing field.
  bad_request("six_with_one_empty", [](const std::string &dir) { return "N01`11`t`net/``" + dir; });
  bad_request("null_request", nullptr);
  // Must directly follow the push above, as it marks the last row. A null `request` cannot be
  // called, so the test needs this flag to send a null pointer.
  rows.back().null_request = true;

  rows.push_back(n01_on_chain(
      "non_ascii_bytes_are_written_back_as_they_are",
      [](const std::string &dir) {
        // The space after \x82 ends the hex escape; a d placed right after it would be read as a
        // third hex digit.
        return Fields{"N01\xe9\xff", "11", "c\xc3\xa9\x80", "v\xfe\xff/", "\x81\x82 d", dir};
      },
      11, {11, 12, 13}));
  // A field used as a format would turn %% into % and fetch arguments that were never passed. Here
  // the message file is literally named "%s%n.out" and the view folder "%d%%".
  rows.push_back(n01_on_chain(
      "format_directives_in_fields_are_plain_text",
      [](const std::string &dir) { return Fields{"N01 %s%d", "11", "%s%n", "%d%%/", "%x %p", dir}; }, 11,
      {11, 12, 13}));

  // Status 3 stands for a message file that cannot be opened, status 4 for a results file that
  // cannot. Every row built here sends reach 11, which the expected message head relies on.
  auto cannot_create = [&rows](const std::string &name, std::function<void(const std::string &)> lay,
                               std::function<Fields(const std::string &)> make, int status) {
    Row row;
    row.name = name;
    row.lay = lay;
    row.request = [make](const std::string &dir) { return make(dir).request(); };
    row.status = status;
    // The message file comes first: when it fails, no results file may appear either. When only
    // the results file fails, the message file is already there and must say why, with no load
    // lines after it.
    if (status == 3) {
      row.writes = no_files;
    } else {
      // The message file holds its head and the reason, and nothing more.
      row.writes = [make](const std::string &dir) {
        const Fields f = make(dir);
        return Tree{{f.cu + ".out", message_head(f, 11) + results_not_opened(f.dir + f.view + "results.txt")}};
      };
    }
    rows.push_back(row);
  };
  cannot_create("message_folder_missing", chain_at("net/dflow.txt"),
                [](const std::string &dir) { return fields(dir + "missing/", "N01", "11"); }, 3);
  // A regular file stands where the path needs a folder. Its text is part of the state before the
  // call, so the test also notices if it is changed.
  cannot_create("message_folder_is_a_regular_file", table_at("notes.txt", [] { return std::string("keep\n"); }),
                [](const std::string &dir) { return fields(dir + "notes.txt/", "N01", "11"); }, 3);
  cannot_create("message_path_is_a_folder",
                [](const std::string &dir) {
                  write_file(dir + "net/dflow.txt", chain_table());
                  fs::create_directories(dir + "t.out");
                },
                [](const std::string &dir) { return fields(dir, "N01", "11"); }, 3);
  cannot_create("ten_megabyte_cu", chain_at("net/dflow.txt"),
                [](const std::string &dir) {
                  Fields f = fields(dir, "N01", "11");
                  // The name becomes part of the message file's path, far beyond the length the
                  // system accepts, so the open fails.
                  f.cu.assign(k10MB, 'c');
                  return f;
                },
                3);
  cannot_create("ten_megabyte_message_folder", chain_at("net/dflow.txt"),
                [](const std::string &dir) { return fields(dir + std::string(k10MB, 'd') + "/", "N01", "11"); }, 3);
  cannot_create("results_path_is_a_folder",
                [](const std::string &dir) {
                  write_file(dir + "vdflow.txt", chain_table());
                  fs::create_directories(dir + "vresults.txt");
                },
                [](const std::string &dir) {
                  Fields f = fields(dir, "N01", "11");
                  // Without a slash the view is a mere name prefix, so the call looks for
                  // vdflow.txt and vresults.txt beside t.out. The second is a folder here and
                  // cannot be opened for writing.
                  f.view = "v";
                  return f;
                },
                4);
  cannot_create("results_folder_missing", chain_at("net/dflow.txt"),
                [](const std::string &dir) {
                  Fields f = fields(dir, "N01", "11");
                  // Nothing lays nodir/, so the message file opens in `dir` while the results file
                  // has no folder to go in.
                  f.view = "nodir/";
                  return f;
                },
                4);
  cannot_create("ten_megabyte_view_name", chain_at("net/dflow.txt"),
                [](const std::string &dir) {
                  Fields f = fields(dir, "N01", "11");
                  f.view = std::string(k10MB, 'v') + "/";
                  return f;
                },
                4);

  // N01 stands behind ten megabytes of x. A search that gave up early would start no walk and
  // leave the results empty.
  rows.push_back(n01_on_chain(
      "ten_megabyte_checks_are_searched_whole",
      [](const std::string &dir) { return fields(dir, std::string(k10MB, 'x') + "N01", "11"); }, 11,
      {11, 12, 13}));
  // Leading zeros add nothing to the value, so the walk starts at 12 and outputs 12 and 13.
  rows.push_back(n01_on_chain(
      "ten_megabyte_reach",
      [](const std::string &dir) { return fields(dir, "N01", std::string(k10MB, '0') + "12"); }, 12, {12, 13}));
  rows.push_back(n01_on_chain(
      "ten_megabyte_data_path",
      [](const std::string &dir) {
        Fields f = fields(dir, "N01", "11");
        // The data path is only echoed in the message head; the table is found through `dir` and
        // the view, so the walk is the usual one.
        f.data.assign(k10MB, 'p');
        return f;
      },
      11, {11, 12, 13}));

  // Tables that end the process, and tables beyond the format's limits.
  Row folder;
  // Built by hand because on_table lays a file, while here the table's own path has to be a
  // folder.
  folder.name = "flow_table_is_a_folder";
  folder.lay = [](const std::string &dir) { fs::create_directories(dir + "net/dflow.txt"); };
  folder.request = [](const std::string &dir) { return fields(dir, "N01", "11").request(); };
  folder.child = true;
  folder.status = 1;
  folder.writes = [](const std::string &dir) {
    const Fields f = fields(dir, "N01", "11");
    const std::string table = dir + "net/dflow.txt";
    return Tree{{"t.out", message_head(f, 11) + load_head(table) + table_not_opened(table)},
                {"net/results.txt", results_text({})}};
  };
  rows.push_back(folder);

  auto ends = [](const Fields &f) { return no_records(f, 11, 0); };
  rows.push_back(on_table("flow_table_empty", [] { return std::string(); }, "N01", "11", 1, ends));
  // 0x1A marks the end of the file, so the good chain after it is never seen: no record, and no
  // skipped line either.
  rows.push_back(on_table("flow_table_starts_with_0x1a", [] { return "\x1a" + chain_table(); }, "N01", "11", 1, ends));
  // Empty fields do not count as fields. The million commas therefore make one line with fewer
  // than four fields: 1 skipped, 0 records, status 1.
  rows.push_back(on_table("a_million_commas", [] { return kFlowHeader + std::string(1000000, ',') + "\r\n"; }, "N01",
                          "11", 1, [](const Fields &f) { return no_records(f, 11, 1); }));

  auto chain_from = [](int32_t reach, int64_t records, int64_t skipped, std::vector<int32_t> reaches) {
    return [reach, records, skipped, reaches](const Fields &f) {
      return completed(f, reach, records, skipped, output_lines(reaches, true), reaches);
    };
  };
  rows.push_back(on_table("a_million_commas_then_a_link",
                          [] { return kFlowHeader + std::string(1000000, ',') + "\r\n" + link_line(11, 12, 0, 709); },
                          "N01", "11", 0, chain_from(11, 1, 1, {11, 12})));
  rows.push_back(on_table("ten_megabyte_line",
                          [] {
                            // The first four fields make the record; the ten megabytes in the
                            // fifth are ignored and the line is not counted as skipped. The next
                            // line must still be found after it, giving 2 records.
                            return std::string(kFlowHeader) + "11,12,0,709," + std::string(k10MB, 'x') + "\r\n" +
                                   link_line(12, 13, 0, 709);
                          },
                          "N01", "11", 0, chain_from(11, 2, 0, {11, 12, 13})));
  // The first line is passed over whatever its text or length, so both links behind it load.
  rows.push_back(on_table("ten_megabyte_header",
                          [] { return std::string(k10MB, 'h') + "\r\n" + link_line(11, 12, 0, 709) + link_line(12, 13, 0, 709); },
                          "N01", "11", 0, chain_from(11, 2, 0, {11, 12, 13})));
  // The last record has neither a line end nor a clean fourth field, only spaces after 709, and
  // still counts as the second record.
  rows.push_back(on_table("ten_megabyte_last_line_without_line_feed",
                          [] { return kFlowHeader + link_line(11, 12, 0, 709) + "12,13,0,709" + std::string(k10MB, ' '); },
                          "N01", "11", 0, chain_from(11, 2, 0, {11, 12, 13})));
  // The file's size says nothing of its records: a 0x1A ends it long before.
  Row hole = on_table("end_of_file_mark_then_a_hundred_gigabyte_hole", chain_table, "N01", "11", 0,
                      chain_from(11, 2, 0, {11, 12, 13}));
  // Replaces the plain table that on_table would lay. This has to happen before the push below,
  // which copies the row.
  hole.lay = [](const std::string &dir) {
    write_file(dir + "net/dflow.txt", chain_table() + "\x1a");
    // Extending the file leaves a hole that reads as zeros. The wide type is needed because 100
    // shifted by 30 does not fit an int.
    fs::resize_file(dir + "net/dflow.txt", uintmax_t{100} << 30);
  };
  rows.push_back(hole);
  rows.push_back(on_table("nul_byte_is_an_ordinary_character",
                          [] {
                            static const char kLine[] = "11\0,12,0,709\r\n";
                            // The explicit length keeps the NUL, where a string made from the
                            // pointer alone would stop at it. The first field, "11" and a NUL,
                            // still converts to 11, and the rest of the line is read.
                            return kFlowHeader + std::string(kLine, sizeof kLine - 1);
                          }, "N01", "11", 0,
                          chain_from(11, 1, 0, {11, 12})));
  // Only the low 32 bits survive, read as signed: the first number becomes 0x4E3F0AD2, or
  // 1312754386, and the second 0xD1C67EEA, or -775520534. The reach in the request wraps the same
  // way, so it meets its record.
  rows.push_back(on_table("thirty_digit_numbers_wrap",
                          [] {
                            return std::string(kFlowHeader) + "123456789012345678901234567890,987654321098765432109876543210,0,709\r\n";
                          },
                          "N01", "123456789012345678901234567890", 0,
                          chain_from(1312754386, 1, 0, {1312754386, -775520534})));

  // One chain of four links: INT32_MAX, INT32_MIN, -1, 0, 5.
  auto limits = [] {
    return kFlowHeader + link_line(INT32_MAX, INT32_MIN, 0, 709) + link_line(INT32_MIN, -1, 0, 709) +
           link_line(-1, 0, 0, 709) + link_line(0, 5, 0, 709);
  };
  // Reach 0 is logged but left out of the results, and it ends the walk: 5 is not output although
  // a link leads from 0 to it.
  rows.push_back(on_table("limit_ids_downstream", limits, "N01", "2147483647", 0, [](const Fields &f) {
    return completed(f, INT32_MAX, 4, 0, output_lines({INT32_MAX, INT32_MIN, -1, 0}, true),
                     {INT32_MAX, INT32_MIN, -1});
  }));
  // 4294967295 is 2^32 - 1 and wraps to -1. Both walks go upstream and write -1, INT32_MIN,
  // INT32_MAX, so the results hold the list twice; only N02 logs it.
  rows.push_back(on_table("limit_ids_upstream_from_4294967295", limits, "N03 N02", "4294967295", 0,
                          [](const Fields &f) {
                            return completed(f, -1, 4, 0, output_lines({-1, INT32_MIN, INT32_MAX}, false),
                                             {-1, INT32_MIN, INT32_MAX, -1, INT32_MIN, INT32_MAX});
                          }));
  rows.push_back(on_table("limit_ids_from_int_min", limits, "N03", "-2147483648", 0, [](const Fields &f) {
    return completed(f, INT32_MIN, 4, 0, "", {INT32_MIN, INT32_MAX});
  }));
  rows.push_back(on_table("start_reach_0_every_walk", limits, "N01N02N03N04", "0", 0, [](const Fields &f) {
    return completed(f, 0, 4, 0, output_lines({0}, true), {});
  }));

  // -559038737 is 0xDEADBEEF, the mark of a free slot in the reach id sets.
  constexpr int32_t kFreeMark = -559038737;
  // The chain runs from the mark through -1 and INT32_MIN to INT32_MAX. A set that stored the mark
  // like any other id could not tell it from an empty slot.
  auto marked = [] {
    return kFlowHeader + link_line(kFreeMark, -1, 0, 709) + link_line(-1, INT32_MIN, 0, 709) +
           link_line(INT32_MIN, INT32_MAX, 0, 709);
  };
  // The results hold the whole chain twice, while the second group of message lines lacks the
  // starting reach.
  rows.push_back(on_table("free_slot_mark_as_a_reach_downstream", marked, "N01N02N03N04", "-559038737", 0,
                          [](const Fields &f) {
                            return completed(f, kFreeMark, 3, 0,
                                             output_lines({kFreeMark, -1, INT32_MIN, INT32_MAX}, true) +
                                                 output_lines({-1, INT32_MIN, INT32_MAX}, false),
                                             {kFreeMark, -1, INT32_MIN, INT32_MAX, kFreeMark, -1, INT32_MIN, INT32_MAX});
                          }));
  rows.push_back(on_table("free_slot_mark_as_a_reach_upstream", marked, "N02N03", "2147483647", 0,
                          [](const Fields &f) {
                            return completed(f, INT32_MAX, 3, 0, output_lines({INT32_MAX, INT32_MIN, -1, kFreeMark}, false),
                                             {INT32_MAX, INT32_MIN, -1, kFreeMark, INT32_MAX, INT32_MIN, -1, kFreeMark});
                          }));

  rows.push_back(by_the_rules("random_binary_bytes", [] { return random_bytes(5, 1u << 20, ""); }));
  rows.push_back(by_the_rules("random_digits_commas_and_line_ends", [] {
    // Five of the 26 characters are commas and three are line feeds, which gives short lines, some
    // with enough fields to be records. The length less one drops the closing NUL but keeps the
    // one inside.
    static const char kAlphabet[] = "0123456789,,,,,\r\n\n\n- +\t\0\xff\x7f";
    return random_bytes(7, 1u << 20, std::string(kAlphabet, sizeof kAlphabet - 1));
  }));
  return rows;
}

// A row prints as its name, not as its bytes.
void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

class HostileInput : public testing::TestWithParam<Row> {};

TEST_P(HostileInput, GetsItsBehaviourAndNothingElse) {
  const Row &row = GetParam();
  ScratchDir scratch;
  const std::string &dir = scratch.path;
  row.lay(dir);
  // Taken after laying and before the call, so that the laid files are expected to stay unchanged
  // unless the row says otherwise.
  const Tree before = tree_of(dir);

  if (row.child) {
    const ChildEnd end = run_cli(row.request(dir));
    // A child killed by a signal has no exit status to compare.
    ASSERT_TRUE(end.exited) << "signal " << end.signal;
    EXPECT_EQ(end.status, row.status_of ? row.status_of() : row.status);
  } else if (row.null_request) {
    EXPECT_EQ(drainnavigation(nullptr), row.status);
  } else {
    EXPECT_EQ(drainnavigation(row.request(dir).c_str()), row.status);
  }

  Tree expected = before;
  // Assignment by path replaces a laid file that the call is meant to rewrite.
  for (const auto &[path, bytes] : row.writes(dir)) expected[path] = bytes;
  const Tree after = tree_of(dir);
  for (const auto &[path, bytes] : after) {
    const auto want = expected.find(path);
    if (want == expected.end()) {
      ADD_FAILURE() << "unexpected file " << path.substr(0, 200);
    } else if (bytes != want->second) {
      // Whole-file comparison; the report shows where they part.
      size_t at = 0;
      while (at < bytes.size() && at < want->second.size() && bytes[at] == want->second[at]) ++at;
      // `at` is at most the shorter length, so both excerpts are in range; when one text is the
      // start of the other, its excerpt is empty. The cuts keep megabytes out of the report.
      ADD_FAILURE() << path.substr(0, 200) << " differs at byte " << at << " of " << bytes.size() << " (expected "
                    << want->second.size() << "): got \"" << bytes.substr(at, 80) << "\", expected \""
                    << want->second.substr(at, 80) << "\"";
    }
  }
  // The loop above finds extra and altered files; this one finds those that never appeared.
  for (const auto &entry : expected)
    EXPECT_EQ(after.count(entry.first), 1u) << "missing " << entry.first.substr(0, 200);
}

// The row name becomes part of the test name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, HostileInput, testing::ValuesIn(hostile_rows()),
                         [](const testing::TestParamInfo<Row> &row) { return row.param.name; });

}  // namespace

namespace {

// More than 2^31 short lines (a file of 4 GB of "x" lines) would overflow
// the count of skipped lines; it stops at the largest value the message
// can show. The count is started near its limit here in place of the
// lines that would bring it there.
TEST(SkippedLines, CountStopsAtTheLargest32BitValue) {
  ScratchDir scratch;
  write_file(scratch.path + "dflow.txt", kFlowHeader + std::string("x\r\ny\r\nz\r\n") + link_line(11, 12, 0, 709));
  FlowRecords records;
  LoadStats load;
  // x, y and z have one field each. The first brings the count to INT32_MAX, and the other two
  // must leave it there instead of wrapping to a negative number.
  load.skipped = INT32_MAX - 1;
  ASSERT_EQ(load_flow_records(scratch.path + "dflow.txt", LoadOptions{}, records, load), LoadStatus::kLoaded);
  EXPECT_EQ(load.skipped, INT32_MAX);
  EXPECT_EQ(records.count, 1);
}

}  // namespace

namespace {

// The loader holds the file in windows (a megabyte here) and hands the
// threads pieces of them: line ends, a CR before its line feed, 0x1A and
// whole lines placed just before, on and after the end of the first and
// second window load as anywhere else, with one thread and with three.
TEST(ReaderPieces, LinesAcrossPieceEndsLoadAsAnywhereElse) {
  const std::string patterns[] = {"\r\n", "\r", "\n", "\x1a", "12,13,0,709\r\n", "\r\x1a", ",,,\r\n"};
  ScratchDir scratch;
  const std::string path = scratch.path + "dflow.txt";
  for (size_t boundary : {size_t{1} << 20, size_t{2} << 20}) {
    std::string filler = kFlowHeader;
    // Stops 20 to 40 bytes short of the boundary, as a link line here has at most 21 bytes. That
    // leaves room for the earliest placement, 3 bytes before it; a longer filler would make the
    // padding length below wrap.
    for (int32_t r = 1; filler.size() + 40 < boundary; ++r) filler += link_line(r, r + 1, 0, 709);
    for (const std::string &pattern : patterns) {
      for (int shift = -3; shift <= 3; ++shift) {
        std::string bytes = filler;
        const size_t place = static_cast<size_t>(static_cast<int64_t>(boundary) + shift);
        // Pads with a line of sevens so that the pattern starts exactly at `boundary + shift`.
        bytes.append(place - bytes.size(), '7');
        bytes += pattern;
        // Two more links show whether reading goes on properly after the pattern. The last has no
        // line end, and after a 0x1A neither may load.
        bytes += "5,6,0,709\r\n7,8,1,714";
        write_file(path, bytes);
        const ref::Load expected = ref::load_flow(bytes);
        for (int workers : {1, 3}) {
          LoadOptions options;
          options.workers = workers;
          // Pins the window size so that the boundaries tested are the real window ends, whatever
          // the default is.
          options.window_bytes = size_t{1} << 20;
          FlowRecords records;
          LoadStats load;
          ASSERT_EQ(load_flow_records(path, options, records, load), LoadStatus::kLoaded);
          ASSERT_TRUE(ref::same_records(records, expected.records))
              << "pattern " << testing::PrintToString(pattern) << " at " << boundary << " + " << shift;
          ASSERT_EQ(load.skipped, expected.skipped) << testing::PrintToString(pattern) << " at " << boundary;
        }
      }
    }
  }
}

}  // namespace
