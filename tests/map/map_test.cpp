// The map's drawing without GDAL: the escaping of its text, its numbers,
// the colormap, the projection and frame, and whole SVG documents of tiny
// scenes against their golden files (MARVOT_REGENERATE_MAPS=1 rewrites them).
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "map/colours.h"
#include "map/map.h"
#include "map/svg_text.h"

namespace {

TEST(MapText, EscapesWhatXmlCannotHoldAsIs) {
  struct Row {
    const char *name;
    // A std::string rather than a C string, because one input holds a NUL byte that would end a C
    // string early.
    std::string in;
    std::string out;
  };
  // A bad sequence gives one U+FFFD (EF BF BD) for each of its bytes, not one for the whole: the
  // overlong C0 80 becomes two and the surrogate ED A0 80 three. In the row of controls the NUL is
  // added as a char, since a literal would stop there, and the expected text is split before "b"
  // because b is a hex digit and would be read into the \xBD escape.
  const Row rows[] = {
      {"plain", "reach 5329303", "reach 5329303"},
      {"markup", "a<b>&\"c\" 'd'", "a&lt;b&gt;&amp;&quot;c&quot; &apos;d&apos;"},
      {"tab, line feed, carriage return kept", "a\tb\nc\rd", "a\tb\nc\rd"},
      {"other controls replaced", std::string("a\x01") + '\0' + "b\x7f", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
      {"two, three and four bytes kept", "\xC2\xB0 \xE2\x80\x93 \xF0\x9F\x8C\x8A", "\xC2\xB0 \xE2\x80\x93 \xF0\x9F\x8C\x8A"},
      {"a lone lead byte", "caf\xC3", "caf\xEF\xBF\xBD"},
      {"an overlong form", "\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a stray continuation byte", "a\x80z", "a\xEF\xBF\xBDz"},
  };
  for (const Row &row : rows) {
    std::string out;
    append_escaped(out, row.in);
    EXPECT_EQ(out, row.out) << row.name;
  }
}

TEST(MapText, NumbersInTheirFixedForms) {
  struct Row {
    double value;
    int decimals;
    const char *out;
  };
  // A value that rounds to zero loses its minus sign, so -0.04 gives "0.0" while -0.06 still gives
  // "-0.1".
  const Row rows[] = {{12.34, 1, "12.3"}, {12.36, 1, "12.4"}, {-0.04, 1, "0.0"}, {-0.06, 1, "-0.1"},
                      {1100, 0, "1100"}, {0.5, 4, "0.5000"}};
  for (const Row &row : rows) {
    std::string out;
    append_fixed(out, row.value, row.decimals);
    EXPECT_EQ(out, row.out) << row.value;
  }
  struct Tick {
    double value;
    const char *out;
  };
  // Decimals depend on size: 10.553 keeps one and 12345.6 none, and a whole number such as 2500
  // gets no trailing ".0".
  const Tick ticks[] = {{0, "0"}, {0.2, "0.2"}, {10.553, "10.6"}, {2500, "2500"}, {12345.6, "12346"},
                        {INFINITY, "inf"}};
  for (const Tick &tick : ticks) EXPECT_EQ(tick_text(tick.value), tick.out) << tick.value;
}

TEST(MapFrame, ScaleBarIsARoundLengthThatFits) {
  struct Row {
    double km, bar;
  };
  // The bar is the greatest 1, 2 or 5 times a power of ten that does not exceed the length given:
  // 0.95 gives 0.5 and 19.9 gives 10, while an exact 1 or 1000 is kept. Zero, negative, NaN and
  // infinite lengths give 0.
  const Row rows[] = {{0.95, 0.5}, {1, 1}, {7, 5}, {19.9, 10}, {0.003, 0.002}, {1000, 1000},
                      {0.3, 0.2}, {0, 0}, {-1, 0}, {NAN, 0}, {INFINITY, 0}};
  for (const Row &row : rows) EXPECT_DOUBLE_EQ(scale_bar_km(row.km), row.bar) << row.km;
}

TEST(MapFrame, ProjectsKmAtTheCentreLatitude) {
  MapFrame frame;
  frame.lon0 = 10;
  frame.lat0 = 60;
  double x = 0, y = 0;
  project(frame, {10, 61}, x, y);
  EXPECT_NEAR(x, 0, 1e-12);
  EXPECT_NEAR(y, 111.19508, 1e-4);  // a degree of the mean sphere
  // The cosine is that of the frame's lat0, not of the point, so one scale for longitude holds
  // over the whole map.
  project(frame, {11, 60}, x, y);
  EXPECT_NEAR(x, 111.19508 / 2, 1e-4);  // cos 60 = 1/2
  EXPECT_NEAR(y, 0, 1e-12);
}

Flowline line_of(int64_t id, std::vector<LonLat> points, int32_t order = 0) {
  Flowline line;
  line.id = id;
  line.order = order;
  line.points = std::move(points);
  // Ends are exclusive indices into points, so a single part ends at the point count. It is read
  // from line.points because the parameter has been moved from by now.
  line.part_ends = {static_cast<uint32_t>(line.points.size())};
  return line;
}

TEST(MapFrame, GrowsBeyondTheLinesToTheMapsProportions) {
  // A wide line: the frame gets its margin, then the least height.
  const MapFrame wide = frame_around({line_of(1, {{0, 0}, {0.5, 0.01}})});
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  project(wide, {0, 0}, x0, y0);
  project(wide, {0.5, 0.01}, x1, y1);
  // The margin is 8% of the lines' larger extent, here the width: 0.5 degrees is about 55.6 km,
  // which gives about 4.4 km on either side.
  const double margin = 0.08 * (x1 - x0);
  EXPECT_NEAR(wide.x_min, x0 - margin, 1e-9);
  EXPECT_NEAR(wide.x_max, x1 + margin, 1e-9);
  EXPECT_NEAR((wide.y_max - wide.y_min) / (wide.x_max - wide.x_min), 420.0 / 740.0, 1e-12);
  // A tall one: widened to the greatest height.
  const MapFrame tall = frame_around({line_of(1, {{0, 0}, {0.001, 0.5}})});
  EXPECT_NEAR((tall.y_max - tall.y_min) / (tall.x_max - tall.x_min), 860.0 / 740.0, 1e-12);
  // One point: the least margin all round.
  const MapFrame point = frame_around({line_of(1, {{5, 45}})});
  // A single point has no extent to take 8% of, so the floor of 0.3 km on either side applies, 0.6
  // km in all.
  EXPECT_NEAR(point.x_max - point.x_min, 0.6, 1e-12);
  // The bounds in degrees are the frame's corners.
  const LonLatBox box = frame_bounds(tall);
  // Projecting the corners back shows that frame_bounds undoes project for the same frame.
  project(tall, {box.west, box.south}, x0, y0);
  project(tall, {box.east, box.north}, x1, y1);
  EXPECT_NEAR(x0, tall.x_min, 1e-9);
  EXPECT_NEAR(y0, tall.y_min, 1e-9);
  EXPECT_NEAR(x1, tall.x_max, 1e-9);
  EXPECT_NEAR(y1, tall.y_max, 1e-9);
}

TEST(MapColours, ViridisRunsFromPurpleToYellowEverLighter) {
  EXPECT_EQ(colour_text(viridis(0)), "#440154");
  EXPECT_EQ(colour_text(viridis(1)), "#fde725");
  // Values outside 0 to 1 are clamped to the nearer end, and NaN takes the colour of 0.
  EXPECT_EQ(colour_text(viridis(-3)), "#440154");
  EXPECT_EQ(colour_text(viridis(7)), "#fde725");
  EXPECT_EQ(colour_text(viridis(NAN)), "#440154");
  EXPECT_EQ(colour_text(viridis(0.5)), "#21918d");
  // Its lightness rises all the way: a table mistyped anywhere would show.
  double last = -1;
  for (int k = 0; k <= 255; ++k) {
    const Rgb c = viridis(k / 255.0);
    const double luma = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    // The half level of slack leaves room for channels rounded to whole numbers; starting last at
    // -1 lets the black-most first step pass.
    EXPECT_GT(luma, last - 0.5) << k;
    last = luma;
  }
  EXPECT_EQ(colour_text(walk_colour(2)), "#009e73");
}

// The SVG of `scene` against tests/data/map/NAME, whole.
void expect_golden(const MapPicture &picture, const std::string &name) {
  const std::string path = std::string(MARVOT_TEST_DATA) + "/map/" + name;
  // The variable's presence is enough, whatever its value. The comparison below still runs, then
  // against the file just written.
  if (std::getenv("MARVOT_REGENERATE_MAPS") != nullptr) {
    // ASSERT_TRUE returns from the enclosing function on failure, so this helper must return void;
    // the calling test itself goes on.
    ASSERT_TRUE(write_file(path, picture.svg));
  }
  EXPECT_EQ(picture.svg, read_file(path)) << path;
}

// Three reaches of a walk (two found by N01, one by N04) over one other
// flowline, with a title that needs escaping and a reach of two parts.
MapScene walk_scene() {
  MapScene scene;
  scene.title = "N01 + N04 from reach 7: 3 reaches <&>";
  scene.subtitle = "tiny \xC3\xA9tang";
  scene.start = 7;
  scene.colouring = MapColouring::kByWalk;
  scene.distance_unit = "reaches";
  // The members are id, distance and the index of the walk that found the reach.
  scene.reaches = {{7, 0, 0}, {8, 1, 0}, {9, NAN, 3}};  // no distance known for 9
  scene.reached_lines = {line_of(7, {{-78.90, 36.00}, {-78.90, 35.99}}, 1),
                         line_of(8, {{-78.90, 35.99}, {-78.89, 35.98}}, 2),
                         line_of(9, {{-78.90, 35.99}, {-78.91, 35.98}, {-78.92, 35.975}, {-78.93, 35.97}}, 1)};
  // Points 0 and 1 form the first part, 2 and 3 the second, with no line drawn between them. This
  // replaces the single part that line_of set.
  scene.reached_lines[2].part_ends = {2, 4};
  scene.network_lines = {line_of(4, {{-78.88, 36.00}, {-78.89, 35.99}}, 1)};
  scene.has_orders = true;
  return scene;
}

TEST(MapDrawing, WalkSceneAsItsGoldenFile) {
  const MapScene scene = walk_scene();
  const MapPicture picture = draw_map(scene, frame_around(scene.reached_lines));
  EXPECT_EQ(picture.width, 1100);
  EXPECT_NE(picture.svg.find("<title>N01 + N04 from reach 7: 3 reaches &lt;&amp;&gt;</title>"), std::string::npos);
  expect_golden(picture, "walk_scene.svg");
}

TEST(MapDrawing, ALineOfNoReachIsNotDrawnAndNoStartWithoutItsLine) {
  MapScene scene = walk_scene();
  // Reach 7 stays in scene.reaches and as scene.start; just its geometry goes, so the start mark
  // and its legend entry must depend on the line.
  scene.reached_lines.erase(scene.reached_lines.begin());  // the start's own line
  scene.reached_lines.push_back(line_of(99, {{-78.9, 36.0}, {-78.8, 36.1}}));
  const MapPicture picture = draw_map(scene, frame_around(scene.reached_lines));
  EXPECT_EQ(picture.svg.find("data-id=\"99\""), std::string::npos);
  EXPECT_EQ(picture.svg.find("id=\"start\""), std::string::npos);
  EXPECT_EQ(picture.svg.find("start, reach"), std::string::npos);
  // Guards the checks above from passing on an empty drawing.
  EXPECT_NE(picture.svg.find("data-id=\"8\""), std::string::npos);
}

TEST(MapDrawing, DistancesColouredFromPurpleToYellowWithTheirTitles) {
  MapScene scene = walk_scene();
  scene.colouring = MapColouring::kByDistance;
  scene.distance_unit = "km";
  // Colours are scaled by the farthest distance: 0.25 of 0.5 is 0.5, so reach 8 gets the middle
  // colour of viridis.
  scene.reaches = {{7, 0, 0}, {8, 0.25, 0}, {9, 0.5, 0}};
  const MapPicture picture = draw_map(scene, frame_around(scene.reached_lines));
  const std::string &svg = picture.svg;
  // Searches backwards from the id for the nearest stroke, so it relies on the stroke being
  // written before data-id. Adding 8 lands on the "#", and 7 characters take in "#rrggbb".
  const auto colour_of = [&svg](const char *id) {
    const size_t at = svg.find(std::string("data-id=\"") + id + "\"");
    const size_t stroke = svg.rfind("stroke=\"#", at);
    return svg.substr(stroke + 8, 7);
  };
  EXPECT_EQ(colour_of("7"), "#440154");
  EXPECT_EQ(colour_of("8"), "#21918d");
  EXPECT_EQ(colour_of("9"), "#fde725");
  EXPECT_NE(svg.find("<title>reach 8: 0.25 km from the start</title>"), std::string::npos);
  EXPECT_NE(svg.find("distance from the start (km)"), std::string::npos);
  EXPECT_NE(svg.find("farthest: 0.5 km"), std::string::npos);
}

TEST(MapDrawing, PointsOnOneTenthOfAPixelAreOneAndAPartOfOnePointStillShows) {
  MapScene scene = walk_scene();
  // Reach 8: its second point a hair from its first, then a part of one point.
  scene.reached_lines[1].points = {{-78.90, 35.99}, {-78.9000001, 35.99}, {-78.89, 35.98}, {-78.895, 35.985}};
  // The first part holds three points, of which the second falls on the same tenth of a pixel as
  // the first and is dropped. The last part is a single point, written as a line to itself because
  // a move alone paints nothing in SVG.
  scene.reached_lines[1].part_ends = {3, 4};
  const MapPicture picture = draw_map(scene, frame_around(scene.reached_lines));
  const size_t at = picture.svg.find("data-id=\"8\"");
  // The leading space keeps the search from matching the end of an attribute such as data-id; the
  // 4 added below skips the space, d, = and quote.
  const size_t d = picture.svg.rfind(" d=\"", at);
  const std::string data = picture.svg.substr(d + 4, picture.svg.find('"', d + 4) - d - 4);
  EXPECT_EQ(data, "M548.6 318.8 L707.1 514.8 M627.8 416.8 L627.8 416.8");
}

TEST(MapPage, HoldsTheSvgInlineAndNothingFromElsewhere) {
  const MapScene scene = walk_scene();
  const MapPicture picture = draw_map(scene, frame_around(scene.reached_lines));
  const std::string page = map_page(picture, scene.title);
  // rfind with position 0 can match just at the start, so this tests the page's opening.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n", 0), 0u);
  EXPECT_NE(page.find("<title>N01 + N04 from reach 7: 3 reaches &lt;&amp;&gt;</title>\n<style>"), std::string::npos);
  EXPECT_EQ(page.find("<?xml"), std::string::npos);
  // Compares from the <svg tag on, since the XML declaration before it has no place inside HTML.
  EXPECT_NE(page.find(picture.svg.substr(picture.svg.find("<svg"))), std::string::npos);
  EXPECT_TRUE(ends_with(page, "</svg>\n</body>\n</html>\n"));
  // Just url(http is barred, so references within the page such as url(#name) remain allowed.
  for (const char *outside : {"src=", "href=", "<link", "<script", "@import", "url(http"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
}

}  // namespace
