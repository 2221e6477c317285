// --name and --weight naming fields of the shared samples: GNIS ids then
// the routed weight give the publishers' own level paths, and a field reads
// as the table of its values would, from the layer that holds it (an
// NHDPlus HR geodatabase's NHDFlowline and VAA, an NHDPlusV2
// distribution's snapshot flowlines). Skipped where the samples are absent.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "files.h"
#include "native_support.h"
#include "scratch_dir.h"

namespace {

// The output's level paths by reach id.
std::map<int64_t, int64_t> level_paths(const std::string &rows) {
  std::map<int64_t, int64_t> paths;
  size_t at = rows.find('\n') + 1;  // past the header
  while (at < rows.size()) {
    const size_t end = rows.find('\n', at);
    std::vector<std::string> fields;
    for (size_t from = at;;) {
      const size_t comma = rows.find(',', from);
      if (comma == std::string::npos || comma > end) {
        fields.push_back(rows.substr(from, end - from));
        break;
      }
      fields.push_back(rows.substr(from, comma - from));
      from = comma + 1;
    }
    paths[std::stoll(fields[0])] = std::stoll(fields[3]);
    at = end + 1;
  }
  return paths;
}

// Reaches whose group under `ours` is not their group under `theirs`, over
// the reaches both hold: a partition compared, not its labels.
int64_t partition_differs(const std::map<int64_t, int64_t> &ours, const std::map<int64_t, int64_t> &theirs) {
  std::map<int64_t, std::set<int64_t>> by_ours, by_theirs;
  for (const auto &[id, path] : ours)
    if (theirs.count(id) != 0) by_ours[path].insert(id), by_theirs[theirs.at(id)].insert(id);
  int64_t differ = 0;
  for (const auto &[id, path] : ours)
    if (theirs.count(id) != 0) differ += by_ours[path] != by_theirs[theirs.at(id)];
  return differ;
}

std::string run_attributes(const ScratchDir &dir, const std::vector<std::string> &options) {
  std::vector<std::string> args = {"attributes"};
  args.insert(args.end(), options.begin(), options.end());
  const CliRun run = run_cli(dir, args);
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// A table "reach_id,NAME" of a layer's field as the test's own read of it
// gives it, a text in double quotes where it holds a comma or a quote (a
// field of blanks alone stays unquoted: the table, as the field, takes it
// for no value).
std::string table_of(const std::string &path, const std::string &layer, const std::string &id,
                     const std::string &field) {
  std::string text = "reach_id," + field + "\n";
  for (const Attributes &row : attributes_of(path, layer)) {
    const std::string &value = row.at(field);
    std::string quoted = "\"";
    for (char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    text += std::to_string(id_of(row, id)) + "," +
            (value.find_first_of(",\"") == std::string::npos ? value : quoted + "\"") + "\n";
  }
  return text;
}

}  // namespace

// On the samples whose every reach lies whole in the file, GNIS_ID then
// the routed weight group every reach as LevelPathI does; the routed
// weight alone misses the reaches where a name decides.
TEST(SourceFields, NamesThenRoutedWeightGiveThePublishersLevelPaths) {
  if (samples_folder().empty()) GTEST_SKIP() << "no shared samples on this machine";
  const struct {
    const char *source, *layer;
    int64_t named, routed_alone;
  } samples[] = {
      {"nhdplusv2_natseamless_gpkg/sample_natseamless.gpkg", "NHDFlowline_Network", 0, 29},
      {"nhdplusv2_newhope_gpkg/new_hope.gpkg", "", 0, 131},
      {"nhdplusv2_walker_gpkg/walker.gpkg", "", 0, 0},
  };
  for (const auto &s : samples) {
    const std::string source = samples_folder() + s.source;
    std::map<int64_t, int64_t> published;
    for (const Attributes &row : attributes_of(source, s.layer))
      published[id_of(row, "comid")] = id_of(row, "levelpathi");
    ScratchDir dir;
    const std::vector<std::string> table = {"--table", source, "--lengths", "source", "--weight", "routed"};
    std::vector<std::string> named = table;
    named.insert(named.end(), {"--name", "GNIS_ID"});
    const std::map<int64_t, int64_t> ours = level_paths(run_attributes(dir, named));
    EXPECT_EQ(ours.size(), published.size()) << s.source;
    EXPECT_EQ(partition_differs(ours, published), s.named) << s.source;
    EXPECT_EQ(partition_differs(level_paths(run_attributes(dir, table)), published), s.routed_alone) << s.source;
  }
}

// A field gives the rows that a table of its values gives, read from the
// layer the layout keeps it in, in any case of its name.
TEST(SourceFields, AFieldReadsAsTheTableOfItsValues) {
  if (samples_folder().empty()) GTEST_SKIP() << "no shared samples on this machine";
  const std::string hr = "nhdplushr_rondout_0202_gdb/NHDPlus_HR_1.gdb";
  const std::string v2 = "nhdplusv2_tylerforks_dbf/NHDPlus";
  const struct {
    std::string source;
    const char *option, *field;
    std::string values;  // the file that holds the field, from the samples' folder
    const char *layer, *id, *lower;
  } cases[] = {
      {hr, "--name", "GNIS_ID", hr, "NHDFlowline", "nhdplusid", "gnis_id"},
      {hr, "--weight", "arbolatesu", hr, "NHDPlusFlowlineVAA", "nhdplusid", "arbolatesu"},
      {v2, "--name", "GNIS_ID", v2 + "/NHDSnapshot/Hydrography/NHDFlowline.dbf", "", "comid", "gnis_id"},
      {v2, "--weight", "ArbolateSu", v2 + "/NHDPlusAttributes/PlusFlowlineVAA.dbf", "", "comid", "arbolatesu"},
      {"nhdplusv2_natseamless_gpkg/sample_natseamless.gpkg", "--name", "GNIS_NAME",
       "nhdplusv2_natseamless_gpkg/sample_natseamless.gpkg", "NHDFlowline_Network", "comid", "gnis_name"},
  };
  for (const auto &c : cases) {
    const std::string what = c.source + " " + c.option + " " + c.field;
    ScratchDir dir;
    const std::string source = samples_folder() + c.source;
    ASSERT_TRUE(write_file(dir.path + "values.csv", table_of(samples_folder() + c.values, c.layer, c.id, c.lower)));
    const std::string by_field = run_attributes(dir, {"--table", source, c.option, c.field});
    const std::string by_table = run_attributes(dir, {"--table", source, c.option, dir.path + "values.csv"});
    EXPECT_GT(by_field.size(), 200u) << what;
    EXPECT_TRUE(by_field == by_table) << what;
    // And the field chooses: the rows differ from those without it.
    EXPECT_FALSE(by_field == run_attributes(dir, {"--table", source})) << what;
  }
}
