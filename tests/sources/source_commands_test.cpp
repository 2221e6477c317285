// Every command with --table SOURCE: what it writes equals, byte for byte,
// what it writes from the tables that import makes of the same source; bad
// sources are trouble with a clear reason and nothing written; which paths
// are sources, and the options that say how one is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "source_samples.h"

namespace {

// Runs the command-line program on native sources and checks its exit status, output and error
// text. For the shared samples, a source is first imported into dflow.txt, lengths.txt and
// areas.txt; each command then runs on the source and on those tables, and the two outputs must
// match. The start and target files are written from the imported text, one id to a line. Small
// tables written on the spot cover layouts, field options and unreadable sources, where status 0
// is success, 2 is trouble with the data and 64 is a usage error.
std::string joined_lines(const std::vector<int64_t> &ids) {
  std::string text;
  for (int64_t id : ids) text += std::to_string(id) + "\n";
  return text;
}

// One run for each shared sample; the skip in SetUp also stops the test body, which could not
// import without the samples.
class SourceSamples : public ::testing::TestWithParam<SourceSample> {
 protected:
  void SetUp() override {
    if (samples_folder().empty()) GTEST_SKIP() << "no shared samples on this machine";
  }
};

// One command run twice: on the source, and on the imported tables.
struct Pair {
  // Whole argument lists with the command's name first, which is why element 0 labels a failure.
  std::vector<std::string> on_source, on_tables;
};

// Where the outputs name their inputs, the source's lengths stand as `label`
// and the file's as `file`.
struct Relabel {
  // Needed for check, whose output names the lengths it read: "the lengths of" and the source's
  // path on one side, the path of lengths.txt on the other. An empty label means nothing is
  // replaced.
  std::string label, file;
};

// Runs both commands and requires the same status and standard output. With expect_rows false, two
// runs that fail alike also pass, which check and attributes need because a sample may have faults
// that they report or refuse.
void expect_same(const ScratchDir &dir, const Pair &pair, bool expect_rows = true,
                 const Relabel &relabel = {}) {
  CliRun source = run_cli(dir, pair.on_source);
  const CliRun tables = run_cli(dir, pair.on_tables);
  // An empty label must not enter the loop: find would match it at 0 each time and the loop would
  // not end. For the same reason the file's text must not contain the label, since each search
  // starts again from the beginning.
  if (!relabel.label.empty())
    for (size_t at; (at = source.out.find(relabel.label)) != std::string::npos;)
      source.out.replace(at, relabel.label.size(), relabel.file);
  EXPECT_EQ(source.status, tables.status) << source.err << "\n---\n" << tables.err;
  EXPECT_EQ(source.out, tables.out) << pair.on_source[0];
  if (expect_rows) {
    EXPECT_EQ(source.status, 0) << source.err;
    // More than one line end means the header and at least one row, so two outputs of a header
    // alone do not pass as a match.
    EXPECT_GT(std::count(source.out.begin(), source.out.end(), '\n'), 1) << pair.on_source[0];
  }
}

TEST_P(SourceSamples, EveryCommandReadsTheSourceAsItsImportedTables) {
  const SourceSample &sample = GetParam();
  ScratchDir dir;
  const std::string imported = import_sample(dir, sample);
  const std::string dflow_text = read_file(imported + "dflow.txt");
  const std::vector<int64_t> outlets = outlets_of(dflow_text);
  // Without an outlet the start file would be empty and the comparisons from outlets would show
  // nothing.
  ASSERT_FALSE(outlets.empty());
  ASSERT_TRUE(write_file(dir.path + "outlets.txt", joined_lines(outlets)));
  ASSERT_TRUE(write_file(dir.path + "reaches.txt", joined_lines(reaches_of(dflow_text))));
  const std::string source = source_path(sample), dflow = imported + "dflow.txt";
  const std::string lengths = imported + "lengths.txt", areas = imported + "areas.txt";
  // A source settles its own id width, while a flow table has to be told of ids beyond 32 bits.
  // Only the batch and check runs on the tables are given this.
  const std::vector<std::string> width = sample.wide_ids ? std::vector<std::string>{"--ids", "64"}
                                                         : std::vector<std::string>{};
  // Takes its first list by value, so calls can be nested to chain a base command, the width and
  // the remaining options without changing any of them.
  const auto with = [](std::vector<std::string> args, const std::vector<std::string> &more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };

  // N03 from every outlet, and every walk from every reach.
  for (const char *checks : {"N03", "N01N02N03N04"}) {
    const std::string starts = std::string(checks) == "N03" ? "outlets.txt" : "reaches.txt";
    const std::vector<std::string> rest = {"--checks", checks, "--starts", dir.path + starts};
    expect_same(dir, {with({"batch", "--table", source}, rest),
                      with(with({"batch", "--table", dflow}, width), rest)});
  }
  // Distances with the source's own lengths, up from the outlets and down
  // from every reach; nearest outlets of every reach.
  const std::vector<std::string> lenient = {"--missing-length", "zero"};
  for (const char *direction : {"up", "down"}) {
    // A missing length is read as zero because these runs must succeed and give rows, and a sample
    // may hold a reach with no length.
    const std::vector<std::string> rest = with(
        {"--direction", direction, "--starts",
         dir.path + (std::string(direction) == "up" ? "outlets.txt" : "reaches.txt")},
        lenient);
    expect_same(dir, {with({"distance", "--table", source, "--lengths", "source"}, rest),
                      with({"distance", "--table", dflow, "--lengths", lengths}, rest)});
  }
  // Two targets are asked for, so the order of the outlets found and the distance of the second
  // are compared too, not just the nearest one.
  const std::vector<std::string> nearest = with(
      {"--direction", "down", "--starts", dir.path + "reaches.txt", "--targets",
       dir.path + "outlets.txt", "--k", "2"},
      lenient);
  expect_same(dir, {with({"nearest", "--table", source, "--lengths", "source"}, nearest),
                    with({"nearest", "--table", dflow, "--lengths", lengths}, nearest)});
  // The check of the source is the check of its dflow.txt, line for line.
  expect_same(dir, {{"check", "--table", source, "--basins", "--lengths", "source"},
                    with({"check", "--table", dflow, "--basins", "--lengths", lengths}, width)},
              false, {"the lengths of " + source, lengths});
  // Attributes with the source's lengths and areas (a source with a reach
  // of no length is refused alike).
  std::vector<std::string> on_source = {"attributes", "--table", source, "--lengths", "source"};
  std::vector<std::string> on_tables = {"attributes", "--table", dflow, "--lengths", lengths};
  // Both lists grow together, so the two commands keep asking for the same attributes.
  if (sample.has_areas) {
    on_source = with(on_source, {"--areas", "source"});
    on_tables = with(on_tables, {"--areas", areas});
  }
  expect_same(dir, {on_source, on_tables}, false);
}

INSTANTIATE_TEST_SUITE_P(Shared, SourceSamples,
                         ::testing::ValuesIn(kSourceSamples, kSourceSamples + kSourceSampleCount),
                         [](const ::testing::TestParamInfo<SourceSample> &param) {
                           return std::string(param.param.name);
                         });

// ---- Ids

TEST(SourceIds, FourteenDigitIdsComeBackWholeAndThirtyTwoBitsReadAsTheCallReads) {
  // These tests have no fixture to skip for them, so each one looks for the samples itself.
  if (samples_folder().empty()) GTEST_SKIP() << "no shared samples on this machine";
  const SourceSample &rondout = kSourceSamples[7];
  // The sample is taken by position; this stops the test if the list is reordered and another
  // sample stands there.
  ASSERT_STREQ(rondout.name, "rondout");
  ScratchDir dir;
  const std::string dflow = import_sample(dir, rondout) + "dflow.txt";
  const std::string outlet = std::to_string(outlets_of(read_file(dflow)).front());
  // No --ids is given: the source has to bring its wide ids through by itself.
  const std::vector<std::string> wide = {"batch", "--table", source_path(rondout), "--checks",
                                         "N03", "--reach", outlet};
  const CliRun source = run_cli(dir, wide);
  ASSERT_EQ(source.status, 0) << source.err;
  // The line ends on both sides make this match a whole row, the outlet reached from itself, so an
  // id that was cut or rounded would not be found.
  EXPECT_NE(source.out.find("\n" + outlet + "," + outlet + "\n"), std::string::npos);
  // Asked for 32 bits, the source reads as the call reads its dflow.txt.
  const int32_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(std::stoll(outlet)));
  // The start is the outlet's low 32 bits read as a signed number, as 5000000000 would become
  // 705032704. Both sides are asked for that same wrapped id.
  expect_same(dir, {{"batch", "--table", source_path(rondout), "--ids", "32", "--checks", "N03",
                     "--reach", std::to_string(wrapped)},
                    {"batch", "--table", dflow, "--ids", "32", "--checks", "N03", "--reach",
                     std::to_string(wrapped)}});
}

TEST(SourceIds, AStartBeyondTheSmallIdsOfASourceIsAUsageError) {
  if (samples_folder().empty()) GTEST_SKIP() << "no shared samples on this machine";
  ScratchDir dir;
  const std::string walker = source_path(kSourceSamples[0]);
  // 5000000000 lies beyond 2147483647, the largest signed 32-bit id. The start is refused, not
  // wrapped, when the width comes from the source and not from --ids.
  const CliRun run = run_cli(dir, {"batch", "--table", walker, "--checks", "N01", "--reach",
                                   "5000000000", "--out", dir.path + "rows.csv"});
  EXPECT_EQ(run.status, 64);
  EXPECT_NE(run.err.find("marvot-navigate batch: start 5000000000 is outside the 32-bit range of "
                         "the reach ids of " + walker),
            std::string::npos)
      << run.err;
  // The refusal must come before the output file is made, so not even an empty one is left.
  EXPECT_FALSE(std::filesystem::exists(dir.path + "rows.csv"));
}

// ---- Tables of another layout, and what is a source

// A HydroRIVERS table of four reaches: 13 -> 11 -> 10 <- 12, 10 the outlet.
const char kRivers[] =
    "HYRIV_ID,NEXT_DOWN,LENGTH_KM,CATCH_SKM,UPLAND_SKM\n"
    "10,0,1.5,2.25,14.25\n"
    "11,10,0.5,3,8\n"
    "12,10,2,4,4\n"
    "13,11,1,5,5\n";

// The same file is read each time and only the options change. With none it must still be taken
// for a flow table, so naming a layout or its fields is what turns a CSV into a source.
TEST(SourceLayouts, ACsvIsAFlowTableUnlessItsLayoutOrFieldsAreNamed) {
  ScratchDir dir;
  const std::string rivers = dir.path + "rivers.csv";
  ASSERT_TRUE(write_file(rivers, kRivers));
  const std::vector<std::string> up = {"--reach", "10", "--direction", "up"};
  const auto distance = [&](std::vector<std::string> options) {
    std::vector<std::string> args = {"distance", "--table", rivers};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), up.begin(), up.end());
    return run_cli(dir, args);
  };
  // Without lengths each link counts 1, so 13, two links above the outlet, is at 2.
  const std::string network = "start_id,com_id,distance\n10,10,0\n10,11,1\n10,12,1\n10,13,2\n";
  // With lengths, 11 and 12 are both at 1.5, the length of 10, and 13 is at 1.5 + 0.5 = 2, adding
  // the length of 11. Reach 13 is at 2 either way; 11 and 12 tell the two outputs apart.
  const std::string measured = "start_id,com_id,distance\n10,10,0\n10,11,1.5\n10,12,1.5\n10,13,2\n";
  struct Case {
    std::vector<std::string> options;
    std::string out;
  };
  // The last case reads the same numbers as metres while distances stay in kilometres: 1.5 becomes
  // 0.0015.
  const Case cases[] = {
      // As a flow table, its rows are links of five fields: 11 -> 10 and
      // so on, at levels 0.5, 2, 1 read as 0, 2, 1, of codes 3, 4, 5.
      // None is followed (codes other than 709 and 714): 10 alone.
      {{}, "start_id,com_id,distance\n10,10,0\n"},
      {{"--layout", "hydrorivers"}, network},
      {{"--layout", "hydrorivers", "--lengths", "source"}, measured},
      {{"--id", "HYRIV_ID", "--to", "NEXT_DOWN", "--length", "LENGTH_KM", "--lengths", "source"},
       measured},
      {{"--id", "HYRIV_ID", "--to", "NEXT_DOWN", "--length", "LENGTH_KM", "--length-unit", "m",
        "--lengths", "source"},
       "start_id,com_id,distance\n10,10,0\n10,11,0.0015\n10,12,0.0015\n10,13,0.002\n"},
  };
  for (const Case &c : cases) {
    const CliRun run = distance(c.options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out) << ::testing::PrintToString(c.options);
  }
}

TEST(SourceLayouts, TheOptionsOfASourceAreCheckedTogether) {
  ScratchDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // No t.csv is written, so these errors must come from the options alone, before the table is
  // looked for.
  const std::vector<std::string> batch = {"batch", "--table", "t.csv", "--checks", "N01",
                                          "--reach", "1"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = batch;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const Case cases[] = {
      {with({"--layout", "shp"}),
       "marvot-navigate batch: --layout is one of auto, nhdplusv2, plusflow, nhdplushr, routelink, "
       "merit, hydrorivers, fields, found \"shp\""},
      {with({"--layout", "merit", "--layout", "merit"}), "marvot-navigate batch: --layout given twice"},
      {with({"--id", "a"}),
       "marvot-navigate batch: name the fields as --id F --to F or --from F --to F"},
      {with({"--from", "a", "--to", "b", "--length", "c"}),
       "marvot-navigate batch: --length and --area need --id"},
      {with({"--id", "a", "--to", "b", "--layout", "merit"}),
       "marvot-navigate batch: --id, --from, --to and the other fields go with --layout fields"},
      {with({"--layout", "fields"}),
       "marvot-navigate batch: --layout fields needs --id F --to F or --from F --to F"},
      {with({"--id", "a", "--to", "b", "--length-unit", "mi"}),
       "marvot-navigate batch: --length-unit is km or m, found \"mi\""},
      {{"check", "--table", "t.gpkg", "--to"}, "marvot-navigate check: --to needs a value"},
  };
  for (const Case &c : cases) {
    const CliRun run = run_cli(dir, c.args);
    // 64 marks a mistake in the command line, as against 2 for data that cannot be read.
    EXPECT_EQ(run.status, 64) << c.error;
    // Only the first line is compared, so further help may follow it. If there is no line end,
    // find gives npos and the whole text is taken.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.error);
  }
}

// ---- Bad sources: trouble, a reason, nothing written

struct BadSource {
  const char *name;
  // A function and not a path, because the scratch folder exists only once the test runs; it
  // writes the file there and returns where it is.
  std::function<std::string(const std::string &dir)> make;  // the path of the bad source
  // Added at the end of every command that the case runs.
  std::vector<std::string> options;  // how it is read
  std::string reason;                // in the one line of standard error
};

// Works on a copy so that the shared sample stays whole. Keeping the first third leaves a file
// that starts as a GeoPackage but lacks the rest of its contents.
std::string copy_truncated(const std::string &dir) {
  const std::string from = samples_folder() + "nhdplusv2_walker_gpkg/walker.gpkg";
  const std::string to = dir + "cut.gpkg";
  std::filesystem::copy_file(from, to);
  std::filesystem::resize_file(to, std::filesystem::file_size(to) / 3);
  return to;
}

const BadSource kBadSources[] = {
    {"missing", [](const std::string &d) { return d + "none.gpkg"; }, {}, "no such file or folder"},
    {"truncated_geopackage", copy_truncated, {}, "cut.gpkg"},
    {"empty_shapefile",
     [](const std::string &d) {
       // A file of no bytes: the name says shapefile, and there is nothing in it to read.
       write_file(d + "empty.shp", "");
       return d + "empty.shp";
     },
     {}, "empty.shp"},
    {"text_as_geopackage",
     [](const std::string &d) {
       // The content is a sound flow table under a GeoPackage name. It must still fail, since the
       // name decides how a file is read and there is no falling back to text.
       write_file(d + "text.gpkg", "from_id,to_id,branch_level,flow_code\n1,2,0,709\n");
       return d + "text.gpkg";
     },
     {}, "cannot be opened as a network source"},
    {"no_known_layout",
     [](const std::string &d) {
       write_file(d + "plain.csv", "name,size\na,1\n");
       return d + "plain.csv";
     },
     {"--layout", "auto"}, "matches no known layout; it holds layer plain (fields name, size)"},
    {"fields_missing",
     [](const std::string &d) {
       write_file(d + "plain.csv", "name,size\na,1\n");
       return d + "plain.csv";
     },
     {"--id", "id", "--to", "down"}, "has the fields id and down"},
    {"null_to_id",
     [](const std::string &d) {
       // Reach 10 is a proper outlet, marked by 0. Reach 11 has nothing in NEXT_DOWN, which must
       // be refused and not taken for another outlet.
       write_file(d + "rivers.csv", "HYRIV_ID,NEXT_DOWN\n10,0\n11,\n");
       return d + "rivers.csv";
     },
     {"--layout", "hydrorivers"}, "rivers"},
    {"no_lengths_in_the_source",
     [](const std::string &d) {
       // The links themselves are sound; the fault is asking for lengths when no length field was
       // named.
       write_file(d + "links.csv", "a,b\n1,2\n2,0\n");
       return d + "links.csv";
     },
     {"--from", "a", "--to", "b", "--lengths", "source"}, "holds no lengths"},
    {"lengths_source_of_a_flow_table",
     [](const std::string &d) {
       // A readable flow table, so the only thing wrong is --lengths source, which needs a native
       // source behind it.
       write_file(d + "dflow.txt", "h\n1,2,0,709\n");
       return d + "dflow.txt";
     },
     {"--lengths", "source"}, "takes the lengths of a native source, and the flow table"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadSource. Without it a failing case would be printed as raw bytes.
void PrintTo(const BadSource &c, std::ostream *out) { *out << c.name; }

class BadSources : public ::testing::TestWithParam<BadSource> {};

TEST_P(BadSources, AreTroubleWithTheirReasonAndNothingWritten) {
  const BadSource &c = GetParam();
  // Only this case starts from a shared sample; the others write their own files and run on any
  // machine.
  if (samples_folder().empty() && std::string(c.name) == "truncated_geopackage")
    GTEST_SKIP() << "no shared samples on this machine";
  // Cases that pass --lengths leave batch out below, since the case's options go to every command
  // listed and batch is not run with lengths in these tests.
  const bool about_lengths =
      std::find(c.options.begin(), c.options.end(), "--lengths") != c.options.end();
  ScratchDir dir;
  const std::string source = c.make(dir.path);
  // A sound target file, so nearest can fail only because of the source.
  ASSERT_TRUE(write_file(dir.path + "targets.txt", "1\n"));
  const std::string out = dir.path + "rows.csv";
  std::vector<std::vector<std::string>> commands = {
      {"distance", "--table", source, "--reach", "1", "--direction", "up", "--out", out},
      {"nearest", "--table", source, "--reach", "1", "--direction", "up", "--targets",
       dir.path + "targets.txt", "--out", out},
      {"attributes", "--table", source, "--out", out},
      {"check", "--table", source}};
  if (!about_lengths)
    commands.insert(commands.begin(),
                    {"batch", "--table", source, "--checks", "N03", "--reach", "1", "--out", out});
  // Each list is taken by copy, because the case's options are added to it before the run.
  for (std::vector<std::string> args : commands) {
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliRun run = run_cli(dir, args);
    EXPECT_EQ(run.status, 2) << args[0] << ": " << run.err;
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // error begins with the program's and the command's names.
    EXPECT_EQ(run.err.rfind("marvot-navigate " + args[0] + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << args[0] << ": " << run.err;
    // Exactly one line end: the reason is a single line, with no extra messages from the libraries
    // that read the source.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "") << args[0];
    EXPECT_FALSE(std::filesystem::exists(out)) << args[0];
  }
  // Nothing but the source, the targets and the program's captured output
  // stands in the folder: no temporary file was left behind.
  for (const auto &entry : std::filesystem::directory_iterator(dir.path)) {
    // Looks for rows.csv anywhere in the name, so a temporary file named after the output with
    // something added before or after it is caught too.
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find("rows.csv"), std::string::npos) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadSources, ::testing::ValuesIn(kBadSources),
                         [](const ::testing::TestParamInfo<BadSource> &param) {
                           return std::string(param.param.name);
                         });

}  // namespace
