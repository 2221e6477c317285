// The import command on sources the tests make: the files it writes, whole
// and byte for byte; the warnings of its report; and bad input, which gets
// exit status 2, a clear error and nothing written.
#include <gtest/gtest.h>

#include <filesystem>

#include "native_support.h"
#include "test_support.h"

namespace {

// A HydroRIVERS table of four reaches: 13 -> 11 -> 10 <- 12, 10 the outlet.
const char kRivers[] =
    "HYRIV_ID,NEXT_DOWN,LENGTH_KM,CATCH_SKM,UPLAND_SKM\n"
    "10,0,1.5,2.25,14.25\n"
    "11,10,0.5,3,8\n"
    "12,10,2,4,4\n"
    "13,11,1,5,5\n";

// The whole chain on one small network: import writes four files, each compared entire, and
// distance then walks two of them. Comparing entire files holds row order, number format and line
// ends as well as values, so a new report line or rule has to be added here too.
TEST(Import, HydroRiversWritesTheLinksLengthsAreasAndReport) {
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir.path + "rivers.csv", kRivers));
  const CliRun run = run_cli(dir, {"import", dir.path + "rivers.csv", "--out", dir.path + "o"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Rows follow the source's order, and a reach's start link comes just before its own link. 10
  // flows to 0 and so gives no row; 11 has 13 above it and gets no start link; 12 and 13 have
  // nothing above them, so each gives a 714 row and then its 709 row.
  EXPECT_EQ(read_file(dir.path + "o/dflow.txt"),
            crlf("from_id,to_id,branch_level,flow_code\n"
                 "11,10,0,709\n0,12,0,714\n12,10,0,709\n0,13,0,714\n13,11,0,709\n"));
  EXPECT_EQ(read_file(dir.path + "o/lengths.txt"),
            crlf("reach_id,length\n10,1.5\n11,0.5\n12,2\n13,1\n"));
  // 10 has area 2.25, its CATCH_SKM, and not the 14.25 of UPLAND_SKM: taking the upstream total
  // here would count the same land again at each reach below it.
  EXPECT_EQ(read_file(dir.path + "o/areas.txt"), crlf("reach_id,area\n10,2.25\n11,3\n12,4\n13,5\n"));
  // The five links are the three joins 11 -> 10, 12 -> 10 and 13 -> 11 plus the two starts 0 -> 12
  // and 0 -> 13.
  EXPECT_EQ(read_file(dir.path + "o/import.txt"),
            crlf("source: " + dir.path + "rivers.csv\n"
                 "format: hydrorivers\n"
                 "read: layer rivers: fields HYRIV_ID, NEXT_DOWN, LENGTH_KM, CATCH_SKM\n"
                 "rule: link HYRIV_ID -> NEXT_DOWN (709, level 0) where NEXT_DOWN is not 0; 0 "
                 "is an outlet\n"
                 "rule: a NEXT_DOWN that is no HYRIV_ID of the source is an outlet beyond it "
                 "(warned of)\n"
                 "rule: start link 0 -> HYRIV_ID (714) for every reach that no other flows into\n"
                 "rule: lengths from LENGTH_KM (km), areas from CATCH_SKM (km2, the reach's own "
                 "catchment; UPLAND_SKM, the whole area upstream, is not a reach's area)\n"
                 "reaches: 4\nlinks: 5\nstarts: 2\nlinks at branch level 1: 0\n"
                 "divergences: 0\noutlets: 1\nreaches without length: 0\n"
                 "lengths.txt: written\nareas.txt: written\nwarnings: 0\n"));
  // What distance reads, and what the call reads.
  const CliRun up = run_cli(dir, {"distance", "--table", dir.path + "o/dflow.txt", "--lengths",
                                  dir.path + "o/lengths.txt", "--reach", "10", "--direction",
                                  "up"});
  ASSERT_EQ(up.status, 0) << up.err;
  // A distance adds the lengths of the reaches left behind on the way and leaves out the one
  // arrived at: 11 and 12 are both 1.5 away, the length of 10, and 13 is 1.5 + 0.5 = 2, where its
  // own length of 1 plays no part.
  EXPECT_EQ(up.out, "start_id,com_id,distance\n10,10,0\n10,11,1.5\n10,12,1.5\n10,13,2\n");
}

// NHDPlusV2 flowlines without FTYPE: node matching in the layer's order, a
// minor path at level 1, a coastline known by its FCODE alone.
TEST(Import, NhdPlusV2FlowlinesMatchNodes) {
  ScratchDir dir;
  // Nodes make the links: 1 ends at node 20, where 2 and 3 begin, so it flows to both. Divergence
  // marks 2 as the main path and 3 as the minor one. 6 ends at node 50, where no reach begins,
  // which makes it the outlet.
  ASSERT_TRUE(write_file(dir.path + "flowlines.csv",
                         "ComID,FromNode,ToNode,Divergence,StartFlag,FCode,LengthKM\n"
                         "1,10,20,0,1,46006,1\n"
                         "2,20,30,1,0,46006,2\n"
                         "3,20,31,2,0,46006,0.5\n"
                         "4,30,40,0,0,46006,1\n"
                         "5,31,40,0,0,46006,1\n"
                         "6,40,50,0,0,56600,3\n"));
  const CliRun run =
      run_cli(dir, {"import", dir.path + "flowlines.csv", "--out", dir.path + "o"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The branch level is that of the reach flowed into, so 1 -> 3 is at level 1 and 3 -> 5 is back
  // at level 0. Links into the coastline 6 carry 714, the code that start links have too; what
  // sets a start link apart is its from_id of 0.
  EXPECT_EQ(read_file(dir.path + "o/dflow.txt"),
            crlf("from_id,to_id,branch_level,flow_code\n"
                 "0,1,0,714\n1,2,0,709\n1,3,1,709\n2,4,0,709\n3,5,0,709\n"
                 "4,6,0,714\n5,6,0,714\n"));
  EXPECT_EQ(read_file(dir.path + "o/lengths.txt"),
            crlf("reach_id,length\n1,1\n2,2\n3,0.5\n4,1\n5,1\n6,3\n"));
  // No column of the source holds areas, so no file is written, rather than one with a header
  // alone.
  EXPECT_FALSE(file_exists(dir.path + "o/areas.txt"));
  const std::string report = read_file(dir.path + "o/import.txt");
  // Field names are reported as the source spells them, here ComID and FCode.
  EXPECT_NE(report.find(crlf("format: nhdplusv2\nread: layer flowlines: fields ComID, FromNode, "
                             "ToNode, Divergence, StartFlag, FCode, LengthKM\n")),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(crlf("links at branch level 1: 1\ndivergences: 1\noutlets: 1\n")),
            std::string::npos)
      << report;
}

// A PlusFlow table beside its VAA table (here CSV files of one folder):
// every direction code, and a StartFlag start only where no 712 row is.
TEST(Import, PlusFlowRowsByDirection) {
  ScratchDir dir;
  // 1 has both a 712 row and a StartFlag, yet it gets one start link. 5 has the flag alone, and
  // its start link 0 -> 5 comes after the rows of the table. The 713 row 4 -> 0 gives no link.
  ASSERT_TRUE(write_file(dir.path + "nhd/PlusFlow.csv",
                         "FROMCOMID,TOCOMID,DIRECTION\n"
                         "0,1,712\n1,2,709\n1,3,709\n2,4,709\n3,4,714\n4,0,713\n5,4,709\n"));
  // Divergence comes from this table and is looked up for the reach flowed into: 3 has 2 here, so
  // the PlusFlow row 1 -> 3 is written at level 1.
  ASSERT_TRUE(write_file(dir.path + "nhd/PlusFlowlineVAA.csv",
                         "ComID,Divergence,StartFlag,LengthKM,AreaSqKM\n"
                         "1,0,1,1,1.5\n2,1,0,2,2.5\n3,2,0,3,3.5\n4,0,0,4,4.5\n5,0,1,5,5.5\n"));
  // SOURCE is the folder and not a file in it, so the import has to find both tables there by
  // itself.
  const CliRun run = run_cli(dir, {"import", dir.path + "nhd", "--out", dir.path + "o"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir.path + "o/dflow.txt"),
            crlf("from_id,to_id,branch_level,flow_code\n"
                 "0,1,0,714\n1,2,0,709\n1,3,1,709\n2,4,0,709\n3,4,0,714\n5,4,0,709\n"
                 "0,5,0,714\n"));
  EXPECT_EQ(read_file(dir.path + "o/areas.txt"),
            crlf("reach_id,area\n1,1.5\n2,2.5\n3,3.5\n4,4.5\n5,5.5\n"));
}

// Rows of one reach each, with a 14-digit id, a minor path and metres.
TEST(Import, FieldsByIdReadLongIdsExactlyAndWarnOfThem) {
  ScratchDir dir;
  // div belongs to the reach of its row and sets the level of the links that flow into that reach:
  // 6 has 2, so 5 -> 6 is at level 1 while 6 -> 7 stays at level 0.
  ASSERT_TRUE(write_file(dir.path + "t.csv",
                         "reach,down,div,metres\n"
                         "55000100000001,7,0,1500\n"
                         "6,7,2,250\n"
                         "5,6,0,1000\n"
                         "7,99,0,100\n"));
  const CliRun run = run_cli(dir, {"import", dir.path + "t.csv", "--out", dir.path + "o", "--id",
                                   "reach", "--to", "down", "--divergence", "div", "--length",
                                   "metres", "--length-unit", "m"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The link 7 -> 99 stays in the table though 99 has no row of its own. 6 and 7 have reaches
  // above them and get no start link; the 14-digit id and 5 have none, which gives the two starts.
  EXPECT_EQ(read_file(dir.path + "o/dflow.txt"),
            crlf("from_id,to_id,branch_level,flow_code\n"
                 "0,55000100000001,0,714\n55000100000001,7,0,709\n6,7,0,709\n"
                 "0,5,0,714\n5,6,1,709\n7,99,0,709\n"));
  // Lengths are written in kilometres whatever the unit read: 1500 m becomes 1.5 and 250 m becomes
  // 0.25.
  EXPECT_EQ(read_file(dir.path + "o/lengths.txt"),
            crlf("reach_id,length\n55000100000001,1.5\n6,0.25\n5,1\n7,0.1\n"));
  EXPECT_FALSE(file_exists(dir.path + "o/areas.txt"));
  const std::string report = read_file(dir.path + "o/import.txt");
  // The warned value is the id's low 32 bits read as signed: 55000100000001 - 12805 * 4294967296 =
  // 3043774721, and taking off 4294967296 once more gives -1251192575. The six links are the four
  // rows plus two starts. The four reaches with rows all have a length, so the one counted without
  // is 99.
  EXPECT_TRUE(ends_with(report,
                        crlf("reaches: 4\nlinks: 6\nstarts: 2\nlinks at branch level 1: 1\n"
                             "divergences: 0\noutlets: 1\nreaches without length: 1\n"
                             "lengths.txt: written\nareas.txt: none in the source\nwarnings: 2\n"
                             "warning: id 55000100000001 lies outside 32 bits: a call reads it "
                             "as -1251192575\n"
                             "warning: to-id 99 (from 7) is not a reach of the source: it is an "
                             "outlet\n")))
      << report;
}

// Rows of one link each: a start row, a repeated link, a minor path.
TEST(Import, FieldsByLinkKeepEveryRowAndWarnOfDuplicates) {
  ScratchDir dir;
  // Here each row is a link, so minor sets the level of its own row. The row 0 -> 1 becomes a
  // start link, and 4 -> 0 gives no link but leaves 4 as the outlet.
  ASSERT_TRUE(write_file(dir.path + "links.csv",
                         "a,b,minor\n0,1,0\n1,2,0\n1,3,2\n2,4,0\n3,4,0\n1,2,0\n4,0,0\n"));
  const CliRun run = run_cli(dir, {"import", dir.path + "links.csv", "--out", dir.path + "o",
                                   "--from", "a", "--to", "b", "--divergence", "minor"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Both rows of 1 -> 2 stay, each in its place: a repeated link is warned of, not dropped. It
  // adds no divergence either, since 1 counts once for its two targets 2 and 3.
  EXPECT_EQ(read_file(dir.path + "o/dflow.txt"),
            crlf("from_id,to_id,branch_level,flow_code\n"
                 "0,1,0,714\n1,2,0,709\n1,3,1,709\n2,4,0,709\n3,4,0,709\n1,2,0,709\n"));
  const std::string report = read_file(dir.path + "o/import.txt");
  EXPECT_TRUE(ends_with(report, crlf("divergences: 1\noutlets: 1\nlengths.txt: none in the source\n"
                                     "areas.txt: none in the source\nwarnings: 1\n"
                                     "warning: duplicate link 1 -> 2, 2 times\n")))
      << report;
}

// A table that holds the fields of two layouts is read as the first that
// detection tries, or as --format names.
TEST(Import, FormatNamesTheLayoutWhereTwoWouldFit) {
  ScratchDir dir;
  // The two pairs of columns hold different ids, so the output shows which pair was read: 1 -> 2
  // from COMID and NextDownID, 5 -> 6 from link and to.
  ASSERT_TRUE(write_file(dir.path + "both.csv", "COMID,NextDownID,link,to\n1,2,5,6\n2,0,6,0\n"));
  struct Row {
    // Extra arguments; an empty list leaves the choice to detection. When given, the second one is
    // the layout's name and labels a failure.
    std::vector<std::string> format;
    const char *dflow;
  } rows[] = {
      {{}, "from_id,to_id,branch_level,flow_code\n0,1,0,714\n1,2,0,709\n"},
      {{"--format", "merit"}, "from_id,to_id,branch_level,flow_code\n0,1,0,714\n1,2,0,709\n"},
      {{"--format", "routelink"}, "from_id,to_id,branch_level,flow_code\n0,5,0,714\n5,6,0,709\n"},
  };
  for (const Row &row : rows) {
    std::vector<std::string> args = {"import", dir.path + "both.csv", "--out", dir.path + "o"};
    args.insert(args.end(), row.format.begin(), row.format.end());
    const CliRun run = run_cli(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.path + "o/dflow.txt"), crlf(row.dflow))
        << (row.format.empty() ? "detected" : row.format[1]);
  }
}

// ---- Bad input

struct BadSource {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores. It also steers the run: an entry with geopackage in its name is skipped where the
  // samples are absent.
  const char *name;
  // Lays the source in the folder and returns the import's arguments after SOURCE.
  std::function<std::string(const std::string &folder)> make;
  // Put after --out DIR on the command line. What make returns is passed as SOURCE itself.
  std::vector<std::string> options;
  // Searched for anywhere in the message, so a piece may leave out what varies, such as the
  // scratch folder's path.
  const char *error;  // a piece of the message on standard error
};

// The min keeps resize from growing a shorter file with zero bytes; such a file is copied whole.
// EXPECT and not ASSERT, since a failing ASSERT returns without a value and so does not compile in
// a function that returns a string.
std::string copy_truncated(const std::string &from, const std::string &to, size_t bytes) {
  std::string data = read_file(from);
  data.resize(std::min(bytes, data.size()));
  EXPECT_TRUE(write_file(to, data));
  return to;
}

// Each lambda runs inside its own test, with that test's scratch folder, so building the table
// touches no disk. Entries can use the same file name, such as t.csv, because no two of them share
// a folder.
const BadSource kBadSources[] = {
    {"missing_file", [](const std::string &d) { return d + "nothing.gpkg"; }, {},
     "nothing.gpkg: no such file or folder"},
    {"empty_folder",
     [](const std::string &d) {
       std::filesystem::create_directory(d + "empty");
       return d + "empty";
     },
     {}, "empty is a folder that holds no source GDAL can open"},
    {"folder_of_other_files",
     [](const std::string &d) {
       write_file(d + "notes/readme.txt", "field notes\n");
       write_file(d + "notes/photo.jpg", std::string("\xff\xd8\xff\xe0", 4));
       return d + "notes";
     },
     {}, "notes is a folder that holds no source GDAL can open"},
    {"unknown_format",
     [](const std::string &d) {
       write_file(d + "notes.bin", std::string("\x01\x02 not a network\n", 18));
       return d + "notes.bin";
     },
     {}, "notes.bin cannot be opened as a network source"},
    {"no_known_layout",
     [](const std::string &d) {
       write_file(d + "plain.csv", "name,size\nx,1\n");
       return d + "plain.csv";
     },
     {}, "plain.csv matches no known layout; it holds layer plain (fields name, size)"},
    {"layer_without_the_fields_named",
     [](const std::string &d) {
       // name is a field of this layer but down is not: a layer is taken only when it has both of
       // the fields asked for.
       write_file(d + "plain.csv", "name,size\nx,1\n");
       return d + "plain.csv";
     },
     {"--id", "name", "--to", "down"}, "no layer of "},
    {"format_forced_on_other_fields",
     [](const std::string &d) {
       write_file(d + "rivers.csv", kRivers);
       return d + "rivers.csv";
     },
     {"--format", "merit"},
     "has the fields of merit (COMID, NextDownID); it holds layer rivers (fields HYRIV_ID"},
    {"null_id",
     [](const std::string &d) {
       // Features count from 1 and the header is not one of them, so the second data row is
       // feature 2.
       write_file(d + "t.csv", "id,to\n1,2\n,1\n");
       return d + "t.csv";
     },
     {"--id", "id", "--to", "to"}, "layer t, feature 2: id is null"},
    {"null_to_id",
     [](const std::string &d) {
       // An empty to-id is an error and not an outlet; an outlet is written as 0, as reach 2 has
       // it in the next entry.
       write_file(d + "t.csv", "id,to\n1,2\n2,\n");
       return d + "t.csv";
     },
     {"--id", "id", "--to", "to"}, "layer t, feature 2: to is null"},
    {"null_length",
     [](const std::string &d) {
       write_file(d + "t.csv", "id,to,km\n1,2,1.5\n2,0,\n");
       return d + "t.csv";
     },
     {"--id", "id", "--to", "to", "--length", "km"}, "layer t, feature 2: km is null"},
    {"null_comid_of_a_flowline",
     [](const std::string &d) {
       write_file(d + "f.csv", "COMID,FromNode,ToNode\n1,10,20\n,20,30\n");
       return d + "f.csv";
     },
     {}, "layer f, feature 2: COMID is null"},
    {"null_next_down_of_a_river",
     [](const std::string &d) {
       write_file(d + "r.csv", "HYRIV_ID,NEXT_DOWN\n10,0\n11,\n");
       return d + "r.csv";
     },
     {}, "layer r, feature 2: NEXT_DOWN is null"},
    {"null_length_of_a_river",
     [](const std::string &d) {
       // The second length is a single space, which counts as null just as an empty field does.
       write_file(d + "r.csv", "HYRIV_ID,NEXT_DOWN,LENGTH_KM\n10,0,1\n11,10, \n");
       return d + "r.csv";
     },
     {}, "layer r, feature 2: LENGTH_KM is null"},
    {"plus_flow_without_its_attributes",
     [](const std::string &d) {
       // The links are all here, but Divergence and StartFlag are in the other table, so the
       // import refuses instead of guessing levels and starts.
       write_file(d + "PlusFlow.csv", "FROMCOMID,TOCOMID,DIRECTION\n0,1,712\n1,2,709\n");
       return d + "PlusFlow.csv";
     },
     {}, "no PlusFlowlineVAA table beside"},
    {"id_not_an_integer",
     [](const std::string &d) {
       write_file(d + "t.csv", "id,to\n1.5,2\n");
       return d + "t.csv";
     },
     {"--id", "id", "--to", "to"}, "layer t, feature 1: id is not an exact integer"},
    {"no_link",
     [](const std::string &d) {
       write_file(d + "t.csv", "id,to\n");
       return d + "t.csv";
     },
     {"--id", "id", "--to", "to"}, "t.csv holds no link"},
    {"truncated_geopackage",
     [](const std::string &d) {
       return copy_truncated(samples_folder() + "nhdplusv2_newhope_gpkg/new_hope.gpkg",
                             d + "cut.gpkg", 200000);
     },
     {}, "cut.gpkg"},
    // Cut at its header, within its first page and past its schema.
    {"geopackage_cut_in_its_header",
     [](const std::string &d) {
       // 60 bytes end inside the 100-byte header that a SQLite file begins with.
       return copy_truncated(samples_folder() + "nhdplusv2_newhope_gpkg/new_hope.gpkg",
                             d + "cut.gpkg", 60);
     },
     {}, "cut.gpkg cannot be opened as a network source"},
    {"geopackage_cut_in_its_first_page",
     [](const std::string &d) {
       return copy_truncated(samples_folder() + "nhdplusv2_newhope_gpkg/new_hope.gpkg",
                             d + "cut.gpkg", 3000);
     },
     {}, "cut.gpkg"},
    {"geopackage_cut_past_its_schema",
     [](const std::string &d) {
       return copy_truncated(samples_folder() + "nhdplusv2_newhope_gpkg/new_hope.gpkg",
                             d + "cut.gpkg", 40960);
     },
     {}, "cut.gpkg"},
    {"empty_geopackage",
     [](const std::string &d) {
       write_file(d + "empty.gpkg", "");
       return d + "empty.gpkg";
     },
     {}, "empty.gpkg cannot be opened as a network source"},
    {"geopackage_with_a_page_overwritten",
     [](const std::string &d) {
       std::string data = read_file(samples_folder() + "nhdplusv2_newhope_gpkg/new_hope.gpkg");
       // Overwrites bytes 300000 to 308191 and keeps the file's size, so the source still opens
       // and the damage comes to light as its features are read. The size test keeps the replaced
       // range within the data.
       if (data.size() > 308192) data.replace(300000, 8192, 8192, '\xff');
       write_file(d + "bad.gpkg", data);
       return d + "bad.gpkg";
     },
     {}, "layer nhdplus_flowline could not be read in full: "},
    // A line end in a field's name would split the one-line error.
    {"field_name_with_a_line_end",
     [](const std::string &d) {
       // The file holds a backslash and an n, which JSON reads as a real line end inside the name.
       // The message has to show it as the four plain characters of the escape \x0a.
       write_file(d + "odd.geojson",
                  "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
                  "\"properties\":{\"COMID\":4,\"Next\\nDown\":0},\"geometry\":null}]}");
       return d + "odd.geojson";
     },
     {}, "matches no known layout; it holds layer odd (fields COMID, Next\\x0aDown)"},
    {"empty_shapefile",
     [](const std::string &d) {
       write_file(d + "rivers.shp", "");
       return d + "rivers.shp";
     },
     {}, "rivers.shp cannot be opened as a network source"},
    {"empty_shapefile_with_its_companions",
     [](const std::string &d) {
       for (const char *part : {"rivers.shp", "rivers.shx", "rivers.dbf"}) write_file(d + part, "");
       return d + "rivers.shp";
     },
     {}, "rivers.shp cannot be opened as a network source"},
};

// GoogleTest finds this function through the argument's type and prints a parameter with it;
// without it a failure would show the struct as raw bytes.
void PrintTo(const BadSource &source, std::ostream *out) { *out << source.name; }

class ImportBadSource : public ::testing::TestWithParam<BadSource> {};

// Each source is imported twice with the same arguments: first with no output folder, then into
// one that holds files. Both runs have to fail alike and leave the disk as they found it.
TEST_P(ImportBadSource, IsAClearErrorWithNothingWritten) {
  const BadSource &bad = GetParam();
  // The word in the name is what ties an entry to the samples, so a new entry that reads them must
  // carry it. The skip leaves the test before make runs.
  if (std::string(bad.name).find("geopackage") != std::string::npos && samples_folder().empty())
    GTEST_SKIP() << "no shared samples on this machine";
  ScratchDir dir;
  std::vector<std::string> args = {"import", bad.make(dir.path), "--out", dir.path + "o"};
  args.insert(args.end(), bad.options.begin(), bad.options.end());
  const CliRun run = run_cli(dir, args);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.err.rfind("marvot-navigate import: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(bad.error), std::string::npos) << run.err;
  EXPECT_TRUE(ends_with(run.err, ": nothing written\n")) << run.err;
  // The first line end has to be the last character, which rules out a second line.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_FALSE(file_exists(dir.path + "o")) << "an output folder was made";
  // Into a folder that holds an earlier import: it stays as it was.
  ASSERT_TRUE(write_file(dir.path + "o/dflow.txt", crlf("from_id,to_id,branch_level,flow_code\n0,1,0,714\n")));
  ASSERT_TRUE(write_file(dir.path + "o/import.txt", crlf("source: earlier\n")));
  const Tree before = tree_of(dir.path + "o");
  // make is not called again: args still holds the path it returned, and the source lies where the
  // first run left it.
  const CliRun again = run_cli(dir, args);
  EXPECT_EQ(again.status, 2) << again.err;
  EXPECT_EQ(again.err, run.err);
  EXPECT_EQ(tree_of(dir.path + "o"), before);
}

INSTANTIATE_TEST_SUITE_P(Import, ImportBadSource, ::testing::ValuesIn(kBadSources),
                         [](const auto &source) { return std::string(source.param.name); });

TEST(Import, RefusesToOverwriteItsSource) {
  ScratchDir dir;
  // dflow.txt is a name the import itself writes, so with --out o the result would land on the
  // source.
  const std::string source = dir.path + "o/dflow.txt";
  const std::string table = "from,to\n1,2\n";
  ASSERT_TRUE(write_file(source, table));
  const CliRun run =
      run_cli(dir, {"import", source, "--out", dir.path + "o", "--from", "from", "--to", "to"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("would overwrite the source"), std::string::npos) << run.err;
  EXPECT_EQ(read_file(source), table);
  // A single file also shows that import.txt and the other outputs were not written before the
  // refusal.
  EXPECT_EQ(tree_of(dir.path + "o").size(), 1u) << "only the source stays in the folder";
}

TEST(Import, WritesIntoAFolderOnly) {
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir.path + "rivers.csv", kRivers));
  // o exists, but as a plain file, so it can be neither used as the output folder nor created as
  // one.
  ASSERT_TRUE(write_file(dir.path + "o", "a file\n"));
  const CliRun run = run_cli(dir, {"import", dir.path + "rivers.csv", "--out", dir.path + "o"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "marvot-navigate import: " + dir.path + "o is not a folder: nothing written\n");
  EXPECT_EQ(read_file(dir.path + "o"), "a file\n");
}

TEST(Import, ExplainsItself) {
  ScratchDir dir;
  const CliRun run = run_cli(dir, {"import", "--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("usage: marvot-navigate import SOURCE --out DIR", 0), 0u) << run.out;
  const CliRun top = run_cli(dir, {"--help"});
  EXPECT_NE(top.out.find("marvot-navigate import SOURCE --out DIR"), std::string::npos);
}

TEST(Import, LeavesAnEarlierImportWholeWhenItFails) {
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir.path + "rivers.csv", kRivers));
  // Has to succeed: without a real import in the folder the last comparison would prove little.
  ASSERT_EQ(run_cli(dir, {"import", dir.path + "rivers.csv", "--out", dir.path + "o"}).status, 0);
  const Tree before = tree_of(dir.path + "o");
  // The null NEXT_DOWN is found only once the table is open and its layout known, so the failure
  // comes later than that of a missing source.
  ASSERT_TRUE(write_file(dir.path + "bad.csv", "HYRIV_ID,NEXT_DOWN\n1,\n"));
  EXPECT_EQ(run_cli(dir, {"import", dir.path + "bad.csv", "--out", dir.path + "o"}).status, 2);
  EXPECT_EQ(tree_of(dir.path + "o"), before);
}

struct UsageCase {
  const char *name;
  std::vector<std::string> args;
  const char *error;
};

// No test lays the sources named here, yet the status is 64 and not the 2 of a missing source: the
// arguments are checked before the source is opened.
const UsageCase kUsageCases[] = {
    {"no_out", {"import", "x.gpkg"}, "--out DIR is needed"},
    {"no_source", {"import", "--out", "o"}, "no SOURCE given"},
    {"unknown_format", {"import", "x", "--out", "o", "--format", "shp"},
     "--format is one of auto, nhdplusv2, plusflow, nhdplushr, routelink, merit, hydrorivers, "
     "fields, found \"shp\""},
    {"id_without_to", {"import", "x", "--out", "o", "--id", "a"},
     "name the fields as --id F --to F or --from F --to F"},
    {"id_and_from", {"import", "x", "--out", "o", "--id", "a", "--from", "b", "--to", "c"},
     "name the fields as --id F --to F or --from F --to F"},
    {"length_with_from", {"import", "x", "--out", "o", "--from", "a", "--to", "b", "--length", "l"},
     "--length and --area need --id"},
    {"bad_length_unit",
     {"import", "x", "--out", "o", "--id", "a", "--to", "b", "--length", "l", "--length-unit", "mi"},
     "--length-unit is km or m, found \"mi\""},
    {"fields_with_another_format",
     {"import", "x", "--out", "o", "--id", "a", "--to", "b", "--format", "merit"},
     "--id, --from, --to and the other fields go with --format fields"},
};

void PrintTo(const UsageCase &c, std::ostream *out) { *out << c.name; }

class ImportUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ImportUsage, IsAUsageError) {
  ScratchDir dir;
  const CliRun run = run_cli(dir, GetParam().args);
  EXPECT_EQ(run.status, 64);
  // The piece is joined to the command's prefix, so it has to open the message and not just occur
  // in it.
  EXPECT_NE(run.err.find(std::string("marvot-navigate import: ") + GetParam().error),
            std::string::npos)
      << run.err;
}

INSTANTIATE_TEST_SUITE_P(Import, ImportUsage, ::testing::ValuesIn(kUsageCases),
                         [](const auto &c) { return std::string(c.param.name); });

}  // namespace
