// The attributes through the program interface: the columns give the rows
// that the attributes command writes for the same tables, whatever the
// threads, and for the same weights, names and columns given keyed by id;
// each bad argument has its status; the areas table and the inputs tell
// their error.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api_support.h"
#include "child_process.h"
#include "files.h"
#include "scratch_dir.h"
#include "attributes/attributes.h"
#include "flow/flow.h"
#include "test_network.h"

namespace {

struct TableCloser {
  void operator()(marvot_attribute_table *t) const { marvot_attribute_table_free(t); }
};
using TablePtr = std::unique_ptr<marvot_attribute_table, TableCloser>;

// A table "reach_id,NAME" with a value for every id but 0.
std::string values_table(const char *name, const std::vector<int64_t> &ids, double scale) {
  // The value depends on the position k, not on the id: at k = 18 with scale 0.5 it is 0.25 + 0.5
  // * 1 = 0.75, written as 0.750000. It stays above 0 for the scales used here.
  std::string text = std::string("reach_id,") + name + "\n";
  for (size_t k = 0; k < ids.size(); ++k)
    if (ids[k] != 0) text += std::to_string(ids[k]) + "," + std::to_string(0.25 + scale * static_cast<double>(k % 17)) + "\n";
  return text;
}

// The rows as the attributes command writes them, through the library's
// own passes.
std::string command_rows(const std::string &table, const std::string *lengths, const std::string *areas) {
  Network net;
  build_test_network(table, net);
  // in keeps bare pointers into l and a, so these two have to live, unchanged, until
  // compute_attributes has returned. A null lengths or areas leaves the matching pointer of in as
  // it was built, which is how a missing table is told.
  ReachValues l, a;
  AttributeInputs in;
  if (lengths != nullptr) {
    EXPECT_TRUE(read_reach_values(lengths->data(), lengths->size(), net, "length", l)) << l.error;
    in.length = l.value.data();
  }
  if (areas != nullptr) {
    EXPECT_TRUE(read_reach_values(areas->data(), areas->size(), net, "area", a)) << a.error;
    in.area = a.value.data();
  }
  NetworkAttributes attributes;
  compute_attributes(net, in, attributes);
  std::string rows;
  write_attribute_rows(net, attributes, 1, [&](const char *bytes, size_t n) { rows.append(bytes, n); });
  return rows;
}

// Writes the number by std::to_chars, which for a double gives the shortest digits that read back
// as the same value. 40 bytes hold the longest of these, 24 characters for a double and 20 for an
// int64_t, so the error code of the result is not looked at.
template <class T>
void put(std::string &text, T value) {
  char digits[40];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// The same rows made from the interface's columns.
std::string rows_of(const marvot_attribute_table *table) {
  marvot_attribute_info info{};
  EXPECT_EQ(marvot_attribute_table_info(table, &info), MARVOT_OK);
  const size_t rows = static_cast<size_t>(info.rows);
  // Columns 0 to 3 and 8 to 10 hold integers, 4 to 7 doubles. The index is the column number of
  // the interface, so the order here must follow its constants as well as kAttributeHeader.
  const bool integer[11] = {true, true, true, true, false, false, false, false, true, true, true};
  std::vector<const int64_t *> ints(11, nullptr);
  std::vector<const double *> numbers(11, nullptr);
  for (int32_t c = 0; c < 11; ++c) {
    size_t count = 99;
    if (integer[c]) {
      ints[static_cast<size_t>(c)] = marvot_attribute_integers(table, c, &count);
      // The accessor of the other type gives null for this column, and takes a null count.
      EXPECT_EQ(marvot_attribute_numbers(table, c, nullptr), nullptr) << c;
    } else {
      numbers[static_cast<size_t>(c)] = marvot_attribute_numbers(table, c, &count);
      EXPECT_EQ(marvot_attribute_integers(table, c, nullptr), nullptr) << c;
    }
    // The two area columns have no values when no areas were given, and then a count of 0 is
    // expected where the other columns have one value a row.
    const bool area = c == MARVOT_ATTRIBUTE_TOTAL_AREA || c == MARVOT_ATTRIBUTE_DIVERGENCE_ROUTED_AREA;
    EXPECT_EQ(count, area && info.has_areas == 0 ? 0 : rows) << c;
  }
  std::string text = kAttributeHeader;
  for (size_t i = 0; i < rows; ++i) {
    for (size_t c = 0; c < 11; ++c) {
      if (c > 0) text += ',';
      // A column with neither pointer writes nothing between its commas, which leaves the field
      // empty.
      if (ints[c] != nullptr) put(text, ints[c][i]);
      else if (numbers[c] != nullptr) put(text, numbers[c][i]);
    }
    text += '\n';
  }
  return text;
}

// Holds what one case opens. The destructor's body runs before the members are destroyed, so
// lengths and areas are freed while net, which they were read for, is still open. A pointer that
// was not set is passed on as null.
struct Opened {
  NetworkPtr net;
  marvot_lengths *lengths = nullptr;
  marvot_areas *areas = nullptr;
  ~Opened() {
    marvot_lengths_free(lengths);
    marvot_areas_free(areas);
  }
};

// Random networks (cycles, divergences, reach 0, other codes), with and
// without lengths and areas, on one thread and on four: the columns are
// the command's rows, byte for byte.
TEST(ProgramAttributes, ColumnsGiveTheCommandsRowsOnEveryThreadCount) {
  // Twelve seeds give tables from 190 to 1840 reaches, with the four mixes of lengths and areas
  // and two thread counts each: 96 comparisons.
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    std::vector<int64_t> ids;
    const std::string table = random_table(seed, 40 + static_cast<int>(seed) * 150, ids);
    const std::string lengths = values_table("length", ids, 0.5), areas = values_table("area", ids, 3.0);
    for (const bool with_lengths : {false, true}) {
      for (const bool with_areas : {false, true}) {
        // Worked out once and held against both thread counts, so one and four threads must agree
        // with each other too.
        const std::string want = command_rows(table, with_lengths ? &lengths : nullptr, with_areas ? &areas : nullptr);
        for (const int32_t threads : {1, 4}) {
          const std::string what = "seed " + std::to_string(seed) + " lengths " + std::to_string(with_lengths) +
                                   " areas " + std::to_string(with_areas) + " threads " + std::to_string(threads);
          Opened o;
          o.net = open_text(table, 64, threads);
          ASSERT_NE(o.net, nullptr);
          if (with_lengths) {
            ASSERT_EQ(marvot_lengths_open_text(o.net.get(), lengths.data(), lengths.size(), 0, &o.lengths), MARVOT_OK);
          }
          if (with_areas) {
            ASSERT_EQ(marvot_areas_open_text(o.net.get(), areas.data(), areas.size(), &o.areas), MARVOT_OK);
          }
          marvot_attribute_table *made = nullptr;
          ASSERT_EQ(marvot_attributes(o.net.get(), o.lengths, o.areas, nullptr, &made), MARVOT_OK) << what;
          TablePtr t(made);
          // Compared inside EXPECT_TRUE so that a mismatch prints the case and not two whole
          // tables.
          EXPECT_TRUE(rows_of(t.get()) == want) << what;
        }
      }
    }
  }
}

// A braid and a loop: the info and the loop's reaches.
TEST(ProgramAttributes, InfoAndLoops) {
  // 5 splits to 4 and 3, which meet again at 2: that is the braid. 9, 8 and 7 run in a circle, and
  // 7 also leaves it for 1. The links name eight reaches, hence eight rows, and one divergence is
  // expected although both 5 and 7 have two links going out.
  const std::string table =
      "from_id,to_id,branch_level,flow_code\n"
      "5,4,0,709\n5,3,1,709\n4,2,0,709\n3,2,0,709\n2,1,0,709\n"
      "9,8,0,709\n8,7,0,709\n7,9,0,709\n7,1,0,709\n";
  NetworkPtr net = open_text(table, 64);
  ASSERT_NE(net, nullptr);
  const marvot_attribute_options options{};
  marvot_attribute_table *made = nullptr;
  ASSERT_EQ(marvot_attributes(net.get(), nullptr, nullptr, &options, &made), MARVOT_OK);
  TablePtr t(made);
  marvot_attribute_info info{};
  ASSERT_EQ(marvot_attribute_table_info(t.get(), &info), MARVOT_OK);
  EXPECT_EQ(info.rows, 8);
  EXPECT_EQ(info.loops, 1);
  EXPECT_EQ(info.divergences, 1);
  EXPECT_EQ(info.has_areas, 0);
  size_t count = 0;
  const int64_t *loop = marvot_attribute_loop(t.get(), 0, &count);
  // Checked before a vector is built from loop and count. The reaches are expected in ascending
  // order, not in the order 9, 8, 7 in which the links pass through them.
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(std::vector<int64_t>(loop, loop + count), (std::vector<int64_t>{7, 8, 9}));
  EXPECT_EQ(marvot_attribute_loop(t.get(), 1, &count), nullptr);
  EXPECT_EQ(count, 0u);
  // Reach 1 has all eight upstream; reach 2 the braid's five once each.
  const int64_t *id = marvot_attribute_integers(t.get(), MARVOT_ATTRIBUTE_REACH_ID, &count);
  const int64_t *up = marvot_attribute_integers(t.get(), MARVOT_ATTRIBUTE_UPSTREAM_COUNT, &count);
  ASSERT_EQ(count, 8u);
  // Rows are expected to start with reach 1 and then 2, although the table names 5 first; the same
  // index in id and up is the same row.
  EXPECT_EQ(id[0], 1);
  EXPECT_EQ(up[0], 8);
  EXPECT_EQ(id[1], 2);
  // A reach counts itself: 2, 3, 4 and 5 make four, with 5 taken once though it comes down both
  // sides of the braid. In the same way the 8 for reach 1 includes 1.
  EXPECT_EQ(up[1], 4);
  for (const int32_t column : {-1, 11}) {
    EXPECT_EQ(marvot_attribute_integers(t.get(), column, &count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(marvot_attribute_numbers(t.get(), column, &count), nullptr);
  }
}

// Each argument at fault gives its own status, and the table stays null.
TEST(ProgramAttributes, BadArgumentsHaveTheirStatus) {
  const std::string table = "from_id,to_id,branch_level,flow_code\n2,1,0,709\n3,2,0,709\n";
  // Two networks from one text have the same links, but values read for one are refused with the
  // other: what counts is the network itself and not what it holds.
  NetworkPtr net = open_text(table, 64), other = open_text(table, 64);
  ASSERT_NE(net, nullptr);
  ASSERT_NE(other, nullptr);
  const std::string good_areas = "reach_id,area\n1,1\n2,2\n3,3\n", bad_areas = "reach_id,area\n1,1\n2,-2\n3,3\n";
  const std::string bad_lengths = "reach_id,length\n1,1\n", good_lengths = "reach_id,length\n1,1\n2,1\n3,1\n";
  Opened o;
  // Reading a text with an error still gives an object, which carries the error into
  // marvot_attributes, so these are freed below like the good ones.
  marvot_lengths *bad_l = nullptr, *other_l = nullptr;
  marvot_areas *bad_a = nullptr, *other_a = nullptr;
  ASSERT_EQ(marvot_lengths_open_text(net.get(), bad_lengths.data(), bad_lengths.size(), 0, &bad_l),
            MARVOT_LENGTHS_INVALID);
  ASSERT_EQ(marvot_lengths_open_text(other.get(), good_lengths.data(), good_lengths.size(), 0, &other_l), MARVOT_OK);
  ASSERT_EQ(marvot_areas_open_text(net.get(), bad_areas.data(), bad_areas.size(), &bad_a), MARVOT_AREAS_INVALID);
  ASSERT_EQ(marvot_areas_open_text(other.get(), good_areas.data(), good_areas.size(), &other_a), MARVOT_OK);
  // Bit 1 is MARVOT_ATTRIBUTE_WITH_INPUTS; the next bit is none.
  const marvot_attribute_options flagged{2u, nullptr};
  marvot_attribute_table *made = reinterpret_cast<marvot_attribute_table *>(&o);
  const struct {
    const char *what;
    marvot_status status;
    const marvot_network *net;
    const marvot_lengths *lengths;
    const marvot_areas *areas;
    const marvot_attribute_options *options;
  } cases[] = {
      {"no network", MARVOT_INVALID_ARGUMENT, nullptr, nullptr, nullptr, nullptr},
      {"an unknown flag", MARVOT_INVALID_ARGUMENT, net.get(), nullptr, nullptr, &flagged},
      {"lengths with an error", MARVOT_LENGTHS_INVALID, net.get(), bad_l, nullptr, nullptr},
      {"lengths of another network", MARVOT_LENGTHS_OTHER_NETWORK, net.get(), other_l, nullptr, nullptr},
      {"areas with an error", MARVOT_AREAS_INVALID, net.get(), nullptr, bad_a, nullptr},
      {"areas of another network", MARVOT_AREAS_OTHER_NETWORK, net.get(), nullptr, other_a, nullptr},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(marvot_attributes(c.net, c.lengths, c.areas, c.options, &made), c.status) << c.what;
    EXPECT_EQ(made, nullptr) << c.what;
  }
  EXPECT_EQ(marvot_attributes(net.get(), nullptr, nullptr, nullptr, nullptr), MARVOT_INVALID_ARGUMENT);
  EXPECT_EQ(marvot_attribute_table_info(nullptr, nullptr), MARVOT_INVALID_ARGUMENT);
  size_t count = 5;
  EXPECT_EQ(marvot_attribute_integers(nullptr, 0, &count), nullptr);
  EXPECT_EQ(count, 0u);
  marvot_attribute_table_free(nullptr);
  marvot_lengths_free(bad_l);
  marvot_lengths_free(other_l);
  marvot_areas_free(bad_a);
  marvot_areas_free(other_a);
}

// The areas table tells its error with its line, as the command says it,
// and what it passed over; a file that is not there says so.
TEST(ProgramAttributes, AreasTableTellsItsError) {
  const std::string table = "from_id,to_id,branch_level,flow_code\n2,1,0,709\n3,2,0,709\n";
  NetworkPtr net = open_text(table, 64);
  ASSERT_NE(net, nullptr);
  // An id the network does not have, like 44, is no error: it is counted, with the line it first
  // stands on. A bad value is told with its line, while a reach left out has no line to name. In
  // the fourth case the header is refused before the reaches missing below it are told.
  const struct {
    const char *text;
    marvot_status status;
    const char *error;  // null for none
    int64_t unknown, first_unknown_line;
  } cases[] = {
      {"reach_id,area\n1,1\n2,2\n3,3\n44,1\n", MARVOT_OK, nullptr, 1, 5},
      {"reach_id,area\n1,1\n2,x\n3,3\n", MARVOT_AREAS_INVALID, "line 3: reach 2 has an area that is not a number, \"x\"", 0, 0},
      {"reach_id,area\n1,1\n3,3\n", MARVOT_AREAS_INVALID, "reach 2 has no area", 0, 0},
      {"reach_id,length\n1,1\n", MARVOT_AREAS_INVALID,
       "line 1: expected the header reach_id,area, found \"reach_id,length\"", 0, 0},
      {"", MARVOT_AREAS_INVALID, "the areas table is empty", 0, 0},
  };
  for (const auto &c : cases) {
    marvot_areas *areas = nullptr;
    EXPECT_EQ(marvot_areas_open_text(net.get(), c.text, std::strlen(c.text), &areas), c.status) << c.text;
    // An object comes back for a table with an error too, since it is what holds the message; the
    // caller has to free it in both cases.
    ASSERT_NE(areas, nullptr) << c.text;
    marvot_lengths_report report{};
    ASSERT_EQ(marvot_areas_info(areas, &report), MARVOT_OK);
    if (c.error == nullptr) EXPECT_EQ(report.error, nullptr) << c.text;
    else EXPECT_STREQ(report.error, c.error) << c.text;
    EXPECT_EQ(report.unknown_ids, c.unknown) << c.text;
    EXPECT_EQ(report.first_unknown_line, c.first_unknown_line) << c.text;
    EXPECT_STREQ(report.warnings, "");
    marvot_areas_free(areas);
  }
  marvot_areas *areas = nullptr;
  // A path that cannot be opened is an error of the areas table, with an object to ask for the
  // message. A null path is an error of the call, and gives no object.
  EXPECT_EQ(marvot_areas_open(net.get(), "/nonexistent/areas.csv", &areas), MARVOT_AREAS_INVALID);
  ASSERT_NE(areas, nullptr);
  marvot_lengths_report report{};
  ASSERT_EQ(marvot_areas_info(areas, &report), MARVOT_OK);
  EXPECT_STREQ(report.error, "cannot open the areas table /nonexistent/areas.csv");
  marvot_areas_free(areas);
  // areas still holds the address freed above, so a null after this call was written by it.
  EXPECT_EQ(marvot_areas_open(net.get(), nullptr, &areas), MARVOT_INVALID_ARGUMENT);
  EXPECT_EQ(areas, nullptr);
  EXPECT_EQ(marvot_areas_open_text(nullptr, "", 0, &areas), MARVOT_INVALID_ARGUMENT);
  EXPECT_EQ(marvot_areas_open_text(net.get(), nullptr, 3, &areas), MARVOT_INVALID_ARGUMENT);
  EXPECT_EQ(marvot_areas_info(nullptr, &report), MARVOT_INVALID_ARGUMENT);
}

}  // namespace

namespace {

struct InputsCloser {
  void operator()(marvot_attribute_inputs *i) const { marvot_attribute_inputs_free(i); }
};
using InputsPtr = std::unique_ptr<marvot_attribute_inputs, InputsCloser>;

// What a caller brings keyed by reach id, held once and written both as
// the command's tables and as the interface's arrays: weights and two
// columns with values missing, names with a comma and a quote among them,
// and an id that no reach has.
struct KeyedValues {
  std::vector<int64_t> weight_ids, name_ids, column_ids;
  std::vector<double> weights, rain, people;
  std::vector<std::string> names;

  // The patterns run on k with periods 5, 4, 3 and 7, so the missing weights, names and values
  // fall together in many combinations. Reach 0 is left out, as in values_table.
  explicit KeyedValues(const std::vector<int64_t> &ids) {
    static const char *const kNames[] = {"Mill Creek", "Big, River", "the \"Old\" Run", ""};
    for (size_t k = 0; k < ids.size(); ++k) {
      if (ids[k] == 0) continue;
      // Every fifth position has no weight at all. Some weights are 0: at k = 13, 91 % 13 is 0; at
      // k = 1 the weight is 3.5.
      if (k % 5 != 0) weight_ids.push_back(ids[k]), weights.push_back(0.5 * static_cast<double>((k * 7) % 13));
      if (k % 4 != 3) name_ids.push_back(ids[k]), names.push_back(kNames[k % 4]);
      column_ids.push_back(ids[k]);
      // A missing column value is an entry that is NaN, not an entry left out, so both columns
      // share column_ids. At k = 7 rain is 8.75 while people is NaN.
      rain.push_back(k % 3 == 0 ? NAN : 1.25 * static_cast<double>(k % 11));
      people.push_back(k % 7 == 0 ? NAN : -2.0 + static_cast<double>(k % 5));
    }
    // Added to weights and names but not to the columns, which the count of unknown ids in the
    // test relies on.
    weight_ids.push_back(987654321), weights.push_back(4);
    name_ids.push_back(987654321), names.push_back("Nowhere");
  }

  // NaN becomes an empty field, the table's way of saying no value. Other numbers go through put,
  // whose digits read back as the same double, so the command and the arrays work on equal values.
  static std::string number(double v) {
    if (std::isnan(v)) return std::string();
    std::string text;
    put(text, v);
    return text;
  }
  // Puts the name in quotes and doubles the quotes within it: the "Old" Run is written as "the
  // ""Old"" Run". The comma in Big, River then stays part of the field.
  static std::string quoted(const std::string &text) {
    std::string q = "\"";
    for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  }
  std::string weights_table() const {
    std::string t = "reach_id,weight\n";
    for (size_t i = 0; i < weight_ids.size(); ++i) t += std::to_string(weight_ids[i]) + "," + number(weights[i]) + "\n";
    return t;
  }
  std::string names_table() const {
    std::string t = "reach_id,gnis\n";
    for (size_t i = 0; i < name_ids.size(); ++i) t += std::to_string(name_ids[i]) + "," + quoted(names[i]) + "\n";
    return t;
  }
  std::string columns_table() const {
    std::string t = "reach_id,rain,people\n";
    for (size_t i = 0; i < column_ids.size(); ++i)
      t += std::to_string(column_ids[i]) + "," + number(rain[i]) + "," + number(people[i]) + "\n";
    return t;
  }
  // The pointers lead into names, so they hold while this object lives and names is not changed.
  std::vector<const char *> name_pointers() const {
    std::vector<const char *> p;
    for (const std::string &n : names) p.push_back(n.c_str());
    return p;
  }
};

// The table's rows with the accumulated sums after each, as the command
// writes them with --accumulate.
std::string rows_with_sums(const marvot_attribute_table *table) {
  const std::string rows = rows_of(table);
  const size_t columns = marvot_attribute_accumulated_count(table);
  std::vector<const double *> sums;
  // sums gets two arrays a column, the total and then the routed one, so those of column c stand
  // at 2 * c and 2 * c + 1.
  for (size_t c = 0; c < columns; ++c)
    for (const int32_t routed : {0, 1}) {
      size_t count = 0;
      sums.push_back(marvot_attribute_accumulated(table, c, routed, &count));
      // One newline ends each row and one the header, so the row count is the newlines less one.
      EXPECT_EQ(count, static_cast<size_t>(std::count(rows.begin(), rows.end(), '\n') - 1));
    }
  std::string text;
  size_t at = 0;
  // line is -1 for the header, which takes the names, and then the index of the row, which takes
  // the values. For a column rain the header gets ,rain_total,rain_routed.
  for (int64_t line = -1; at < rows.size(); ++line) {
    const size_t end = rows.find('\n', at);
    text.append(rows, at, end - at);
    for (size_t c = 0; c < columns; ++c) {
      const std::string name = marvot_attribute_accumulated_name(table, c);
      if (line < 0) text += "," + name + "_total," + name + "_routed";
      else
        for (size_t k = 0; k < 2; ++k) text += "," + KeyedValues::number(sums[2 * c + k][line]);
    }
    text += '\n';
    at = end + 1;
  }
  return text;
}

}  // namespace

// Weights, names and columns given as arrays keyed by id give, on random
// networks, the rows the attributes command writes from the same values
// as tables, byte for byte, for each way of weighing level paths.
TEST(ProgramAttributes, InputsGiveTheCommandsRows) {
  // Six seeds, from 150 to 600 reaches. Each runs the command on files and the interface on
  // arrays, both made from given, and compares the text of the two.
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::vector<int64_t> ids;
    const std::string table = random_table(seed, 60 + static_cast<int>(seed) * 90, ids);
    const std::string lengths = values_table("length", ids, 0.5);
    const KeyedValues given(ids);
    ScratchDir dir;
    ASSERT_TRUE(write_file(dir.path + "dflow.txt", table));
    ASSERT_TRUE(write_file(dir.path + "lengths.csv", lengths));
    ASSERT_TRUE(write_file(dir.path + "weights.csv", given.weights_table()));
    ASSERT_TRUE(write_file(dir.path + "names.csv", given.names_table()));
    ASSERT_TRUE(write_file(dir.path + "columns.csv", given.columns_table()));
    // The weight is a file of weights, or one of the words routed and union. The four cases take
    // names and columns together, apart and not at all.
    const struct {
      const char *weight;  // as the command takes it
      bool names, columns;
    } cases[] = {{"weights.csv", true, true}, {"routed", true, false}, {"union", false, true},
                 {"weights.csv", false, false}};
    for (const auto &c : cases) {
      const std::string what = "seed " + std::to_string(seed) + " weight " + c.weight + " names " +
                               std::to_string(c.names) + " columns " + std::to_string(c.columns);
      // A dot in the weight marks it as a file and puts dir.path in front; a word goes to the
      // command as it is. The dot decides weights_given below in the same way.
      std::vector<std::string> args = {"attributes", "--table", dir.path + "dflow.txt", "--lengths",
                                       dir.path + "lengths.csv", "--out", dir.path + "out.csv", "--weight",
                                       std::string(c.weight).find('.') == std::string::npos ? c.weight
                                                                                            : dir.path + c.weight};
      if (c.names) args.insert(args.end(), {"--name", dir.path + "names.csv"});
      if (c.columns) args.insert(args.end(), {"--accumulate", dir.path + "columns.csv"});
      const CliRun run = run_cli(dir, args);
      ASSERT_EQ(run.status, 0) << what << run.err;
      const std::string want = read_file(dir.path + "out.csv");

      Opened o;
      o.net = open_text(table, 64, 4);
      ASSERT_NE(o.net, nullptr);
      ASSERT_EQ(marvot_lengths_open_text(o.net.get(), lengths.data(), lengths.size(), 0, &o.lengths), MARVOT_OK);
      marvot_attribute_inputs *made_inputs = nullptr;
      ASSERT_EQ(marvot_attribute_inputs_open(o.net.get(), &made_inputs), MARVOT_OK);
      // Declared after o and so destroyed before it: the inputs are freed while their network is
      // open. The same holds for the table t further down.
      InputsPtr inputs(made_inputs);
      // For union nothing is called, as it is what newly opened inputs start with.
      if (std::strcmp(c.weight, "routed") == 0) {
        ASSERT_EQ(marvot_attribute_inputs_weight(inputs.get(), MARVOT_WEIGHT_ROUTED), MARVOT_OK);
      } else if (std::strcmp(c.weight, "union") != 0) {
        ASSERT_EQ(marvot_attribute_inputs_weights(inputs.get(), given.weight_ids.data(), given.weights.data(),
                                                  given.weights.size()),
                  MARVOT_OK);
      }
      const std::vector<const char *> names = given.name_pointers();
      if (c.names) {
        ASSERT_EQ(marvot_attribute_inputs_names(inputs.get(), given.name_ids.data(), names.data(), names.size()),
                  MARVOT_OK);
      }
      if (c.columns) {
        // rain goes first and people second, as in the header of columns_table, since the sums are
        // written in the order in which the columns were added.
        ASSERT_EQ(marvot_attribute_inputs_add_column(inputs.get(), "rain", given.column_ids.data(), given.rain.data(),
                                                     given.rain.size()),
                  MARVOT_OK);
        ASSERT_EQ(marvot_attribute_inputs_add_column(inputs.get(), "people", given.column_ids.data(),
                                                     given.people.data(), given.people.size()),
                  MARVOT_OK);
      }
      marvot_lengths_report report{};
      ASSERT_EQ(marvot_attribute_inputs_info(inputs.get(), &report), MARVOT_OK);
      const bool weights_given = std::strchr(c.weight, '.') != nullptr;
      // given ends both weights and names with the id 987654321, so the four cases expect 2, 1, 0
      // and 1 unknown ids; the columns add none.
      EXPECT_EQ(report.unknown_ids, (weights_given ? 1 : 0) + (c.names ? 1 : 0)) << what;
      EXPECT_EQ(report.first_unknown_id, weights_given || c.names ? 987654321 : 0) << what;
      EXPECT_EQ(report.error, nullptr) << what;
      const marvot_attribute_options options{MARVOT_ATTRIBUTE_WITH_INPUTS, inputs.get()};
      marvot_attribute_table *made = nullptr;
      ASSERT_EQ(marvot_attributes(o.net.get(), o.lengths, nullptr, &options, &made), MARVOT_OK) << what;
      TablePtr t(made);
      EXPECT_TRUE(rows_with_sums(t.get()) == want) << what;
    }
  }
}

// Inputs at fault: each call says so by its status, the first error is
// kept with its places, and inputs with an error or of another network
// make no table.
TEST(ProgramAttributes, InputsAtFaultHaveTheirStatus) {
  const std::string table = "from_id,to_id,branch_level,flow_code\n2,1,0,709\n3,2,0,709\n4,2,0,709\n";
  NetworkPtr net = open_text(table, 64), other = open_text(table, 64);
  ASSERT_NE(net, nullptr);
  ASSERT_NE(other, nullptr);
  marvot_attribute_inputs *made = nullptr;
  EXPECT_EQ(marvot_attribute_inputs_open(nullptr, &made), MARVOT_INVALID_ARGUMENT);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(marvot_attribute_inputs_open(net.get(), nullptr), MARVOT_INVALID_ARGUMENT);
  // The first two ids differ and the third repeats the first. Passed with a count of 2 the ids are
  // in order; with 3 they bring a duplicate, told as rows 1 and 3, counted from 1.
  const int64_t ids[] = {3, 4, 3};
  const double values[] = {1, 2, 3};
  const char *const names[] = {"a", nullptr, "a"};
  const auto fresh = [&](const marvot_network *n) {
    marvot_attribute_inputs *i = nullptr;
    EXPECT_EQ(marvot_attribute_inputs_open(n, &i), MARVOT_OK);
    return InputsPtr(i);
  };
  InputsPtr good = fresh(net.get());
  // Refused arguments do not put the inputs at fault: good still takes columns after these calls
  // and makes a table at the end.
  EXPECT_EQ(marvot_attribute_inputs_weight(good.get(), 2), MARVOT_INVALID_ARGUMENT);
  EXPECT_EQ(marvot_attribute_inputs_weight(nullptr, MARVOT_WEIGHT_ROUTED), MARVOT_INVALID_ARGUMENT);
  EXPECT_EQ(marvot_attribute_inputs_weights(good.get(), nullptr, values, 2), MARVOT_INVALID_ARGUMENT);
  EXPECT_EQ(marvot_attribute_inputs_names(good.get(), ids, nullptr, 2), MARVOT_INVALID_ARGUMENT);
  EXPECT_EQ(marvot_attribute_inputs_add_column(good.get(), nullptr, ids, values, 2), MARVOT_INVALID_ARGUMENT);
  // With a count of 0 the arrays may be null. The column is added all the same and stays the first
  // of good, where the sums below find it with no values.
  EXPECT_EQ(marvot_attribute_inputs_add_column(good.get(), "rain", nullptr, nullptr, 0), MARVOT_OK);
  EXPECT_EQ(marvot_attribute_inputs_info(good.get(), nullptr), MARVOT_INVALID_ARGUMENT);

  // Each fault is a function, so that it runs on inputs opened for it in the loop; inputs that
  // have failed keep their error and could not serve the next row.
  const struct {
    const char *what;
    std::function<marvot_status(marvot_attribute_inputs *)> call;
    const char *error;
  } faults[] = {
      {"weights twice for a reach",
       [&](marvot_attribute_inputs *i) { return marvot_attribute_inputs_weights(i, ids, values, 3); },
       "rows 1 and 3: reach 3 stands twice"},
      {"names twice for a reach",
       [&](marvot_attribute_inputs *i) { return marvot_attribute_inputs_names(i, ids, names, 3); },
       "rows 1 and 3: reach 3 stands twice"},
      {"a column without a name",
       [&](marvot_attribute_inputs *i) { return marvot_attribute_inputs_add_column(i, "", ids, values, 2); },
       "a column has no name"},
      {"a column added twice",
       [&](marvot_attribute_inputs *i) {
         EXPECT_EQ(marvot_attribute_inputs_add_column(i, "rain", ids, values, 2), MARVOT_OK);
         return marvot_attribute_inputs_add_column(i, "rain", ids, values, 2);
       },
       "column rain stands twice"},
  };
  for (const auto &f : faults) {
    InputsPtr inputs = fresh(net.get());
    EXPECT_EQ(f.call(inputs.get()), MARVOT_ATTRIBUTE_INPUTS_INVALID) << f.what;
    marvot_lengths_report report{};
    ASSERT_EQ(marvot_attribute_inputs_info(inputs.get(), &report), MARVOT_OK);
    ASSERT_NE(report.error, nullptr) << f.what;
    EXPECT_STREQ(report.error, f.error) << f.what;
    // Once at fault, every call says so, and no table is made of them.
    EXPECT_EQ(marvot_attribute_inputs_weight(inputs.get(), MARVOT_WEIGHT_ROUTED), MARVOT_ATTRIBUTE_INPUTS_INVALID);
    EXPECT_EQ(marvot_attribute_inputs_add_column(inputs.get(), "other", ids, values, 1),
              MARVOT_ATTRIBUTE_INPUTS_INVALID);
    const marvot_attribute_options options{MARVOT_ATTRIBUTE_WITH_INPUTS, inputs.get()};
    marvot_attribute_table *t = reinterpret_cast<marvot_attribute_table *>(&report);
    EXPECT_EQ(marvot_attributes(net.get(), nullptr, nullptr, &options, &t), MARVOT_ATTRIBUTE_INPUTS_INVALID) << f.what;
    EXPECT_EQ(t, nullptr);
  }
  InputsPtr elsewhere = fresh(other.get());
  const marvot_attribute_options options{MARVOT_ATTRIBUTE_WITH_INPUTS, elsewhere.get()};
  marvot_attribute_table *t = nullptr;
  EXPECT_EQ(marvot_attributes(net.get(), nullptr, nullptr, &options, &t), MARVOT_ATTRIBUTE_INPUTS_OTHER_NETWORK);
  EXPECT_EQ(t, nullptr);

  // Without the flag the inputs are not read: the defaults, no sums.
  const marvot_attribute_options unflagged{0, elsewhere.get()};
  ASSERT_EQ(marvot_attributes(net.get(), nullptr, nullptr, &unflagged, &t), MARVOT_OK);
  TablePtr plain(t);
  EXPECT_EQ(marvot_attribute_accumulated_count(plain.get()), 0u);
  size_t count = 7;
  EXPECT_EQ(marvot_attribute_accumulated(plain.get(), 0, 0, &count), nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(marvot_attribute_accumulated_name(plain.get(), 0), nullptr);

  // Sums of one column: past the columns, or a `routed` of neither 0 nor 1, give none.
  const int64_t up[] = {1, 2, 3, 4, 99};
  const double rain[] = {1, NAN, 2, 5, 7};
  ASSERT_EQ(marvot_attribute_inputs_add_column(good.get(), "snow", up, rain, 5), MARVOT_OK);
  marvot_lengths_report report{};
  ASSERT_EQ(marvot_attribute_inputs_info(good.get(), &report), MARVOT_OK);
  EXPECT_EQ(report.unknown_ids, 1);
  EXPECT_EQ(report.first_unknown_id, 99);
  EXPECT_EQ(report.first_unknown_line, 5);
  const marvot_attribute_options with{MARVOT_ATTRIBUTE_WITH_INPUTS, good.get()};
  ASSERT_EQ(marvot_attributes(net.get(), nullptr, nullptr, &with, &t), MARVOT_OK);
  TablePtr sums(t);
  ASSERT_EQ(marvot_attribute_accumulated_count(sums.get()), 2u);
  EXPECT_STREQ(marvot_attribute_accumulated_name(sums.get(), 0), "rain");
  EXPECT_STREQ(marvot_attribute_accumulated_name(sums.get(), 1), "snow");
  const double *rain_total = marvot_attribute_accumulated(sums.get(), 0, 0, &count);
  ASSERT_EQ(count, 4u);
  for (size_t r = 0; r < 4; ++r) EXPECT_TRUE(std::isnan(rain_total[r])) << r;  // no value reached any sum
  const double *snow_total = marvot_attribute_accumulated(sums.get(), 1, 0, &count);
  ASSERT_EQ(count, 4u);
  // The rows are reaches 1 to 4. The NaN of reach 2 adds nothing: 2 + 5 from reaches 3 and 4 make
  // 7 there, and 1 more makes 8 at reach 1, while 3 and 4 have just their own values.
  EXPECT_EQ(std::vector<double>(snow_total, snow_total + 4), (std::vector<double>{8, 7, 2, 5}));
  EXPECT_EQ(marvot_attribute_accumulated(sums.get(), 1, 2, &count), nullptr);
  EXPECT_EQ(marvot_attribute_accumulated(sums.get(), 2, 0, &count), nullptr);
  EXPECT_EQ(count, 0u);
}
