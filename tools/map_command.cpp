// marvot-navigate map: a picture of what one walk or one distance walk
// found, over the network around it, as SVG, PNG or one HTML page.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>

#include "distance/distance.h"
#include "map/map.h"
#include "native/native.h"
#include "navigation/navigation.h"
#include "table_source.h"
#include "toolkit.h"

namespace {

// Turns one walk or distance request into a drawn file. read_arguments settles every option and
// refuses an output that names an input before anything is loaded. run then loads the network and
// lengths, has find_reaches fill a MapScene with ids, distances and walk numbers, and reads the
// flowlines of those ids. The frame comes from these reached lines, and the surrounding network is
// read only within it. One picture is drawn from the scene, and SVG, PNG and HTML are all made
// from that picture.
constexpr char kCommand[] = "map";

const char kMapUsage[] =
    "usage: marvot-navigate map --table SOURCE [--layout NAME] [--geometry SOURCE]\n"
    "           --reach ID (--walk CODES | --direction up|down [--max D])\n"
    "           [--lengths source|PATH] [--missing-length zero] --out FILE.svg|.png|.html\n"
    "\n"
    "Draws what a walk from reach ID finds: the reached flowlines coloured over\n"
    "the source's other flowlines around them (light grey), line widths by\n"
    "stream order where the source gives it (StreamOrde, StreamCalc, ORD_STRA),\n"
    "the start marked, a legend, a scale bar in km and a title.\n"
    "\n"
    "  --table SOURCE     the network: a native source (as import reads it) or\n"
    "                     a flow table (then --geometry is needed)\n"
    "  --layout NAME      the source's layout, and --id, --from, --to, ... its\n"
    "                     fields, as the other commands take them\n"
    "  --geometry SOURCE  where the flowlines are (the table's source by default):\n"
    "                     the first line layer with COMID, NHDPlusID, HYRIV_ID,\n"
    "                     FEATUREID or link\n"
    "  --walk CODES       the walks N01 to N04 (\"N03\", \"N01,N04\"), coloured by walk;\n"
    "                     each reach's tooltip gives its distance the walk's way\n"
    "  --direction up|down  the reaches within --max of the start that way,\n"
    "                     coloured by distance (viridis)\n"
    "  --lengths source   the source's own lengths (km); --lengths PATH a table\n"
    "                     reach_id,length; without it distances count reaches\n"
    "  --missing-length zero  a reach without a length counts 0, with a warning\n"
    "  --out FILE         .svg, .png (rendered by librsvg) or .html (one page,\n"
    "                     the SVG inline, a tooltip on every reached flowline)\n"
    "\n"
    "The map is drawn in an equirectangular projection at the centre latitude\n"
    "(the geometries taken into WGS 84 by PROJ first). The file is written whole\n"
    "or not at all; --out never names an input.\n"
    "\n"
    "Exit status:\n"
    "  0   drawn\n"
    "  2   trouble: a source cannot be read, no reached reach has a flowline,\n"
    "      the lengths have an error, the file cannot be written, a build\n"
    "      without GDAL (or without librsvg, for PNG)\n"
    "  64  usage error\n";

enum class Drawing { kSvg, kPng, kHtml };

// What read_arguments leaves for run. Exactly one of `walks` (not 0) and `has_direction` is set
// once it has passed.
struct MapOptions {
  std::string table, geometry, lengths, out;
  SourceOptions source;
  int64_t start = 0;
  // Kept apart from `start`, whose default of 0 cannot show whether --reach was given.
  bool has_start = false;
  WalkSet walks = 0;
  std::string walk_codes;
  bool has_direction = false;
  Direction direction = Direction::kDown;
  // Infinity means no limit, so the distance walk needs no separate case when --max is not given.
  double max_distance = std::numeric_limits<double>::infinity();
  bool has_max = false;
  LengthRules rules;
  Drawing drawing = Drawing::kSvg;
};

// Compares without regard to ASCII case, so "MAP.SVG" ends with ".svg". Only the text is lowered:
// `end` must be given in lower case.
bool ends_with(const std::string &text, const char *end) {
  const std::string tail(end);
  if (text.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    char c = text[text.size() - tail.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

// Returns -1 when run may start. Help and errors return a status instead, and since help can end
// with 0, 0 could not mean "go on".
int read_arguments(int argc, char **argv, MapOptions &o) {
  static const char *const kOptions[] = {"--table", "--geometry", "--reach", "--walk",
                                         "--direction", "--max", "--lengths", "--missing-length",
                                         "--out"};
  // Names already seen, so that a repeat is refused even when it gives the same value or a default
  // one.
  std::vector<std::string> given;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return print_to_stdout(kCommand, kMapUsage);
    // The layout and field options shared with the other commands are tried first; what they do
    // not take is matched against this command's own list.
    const int took_source = take_source_option(kCommand, argc, argv, i, o.source);
    if (took_source == kUsageError) return kUsageError;
    if (took_source == 1) continue;
    std::string name, value;
    if (!take_command_option(kCommand, argc, argv, i, kOptions, name, value)) return kUsageError;
    if (std::find(given.begin(), given.end(), name) != given.end())
      return usage_error(kCommand, name + " given twice");
    given.push_back(name);
    if (value.empty()) return usage_error(kCommand, name + " needs a value");
    if (name == "--table") o.table = value;
    else if (name == "--geometry") o.geometry = value;
    else if (name == "--lengths") o.lengths = value;
    else if (name == "--out") o.out = value;
    else if (name == "--reach") {
      if (parse_start(value, o.start, 64) != StartLine::kReach)
        return usage_error(kCommand, "--reach expects a 64-bit reach id, found " + quoted(value));
      o.has_start = true;
    } else if (name == "--walk") {
      std::string bad;
      // A value that parses but names no walk is refused too, because walks == 0 is read further
      // down as "--walk not given".
      if (!parse_check_codes(value, o.walks, bad) || o.walks == 0)
        return usage_error(kCommand, "--walk expects walk codes N01 to N04, found " + quoted(value));
      o.walk_codes = value;
    } else if (name == "--direction") {
      if (value != "up" && value != "down")
        return usage_error(kCommand, "--direction is up or down, found " + quoted(value));
      o.direction = value == "up" ? Direction::kUp : Direction::kDown;
      o.has_direction = true;
    } else if (name == "--max") {
      const char *end = value.data() + value.size();
      const auto parsed = std::from_chars(value.data(), end, o.max_distance);
      // from_chars stops at the first character it cannot use, so "10km" parses as 10 and is
      // caught only by the test on ptr. It also accepts "nan", which is not below 0 and so needs
      // its own test.
      if (parsed.ec != std::errc() || parsed.ptr != end || std::isnan(o.max_distance) || o.max_distance < 0)
        return usage_error(kCommand, "--max expects a distance of 0 or more, found " + quoted(value));
      o.has_max = true;
    } else if (name == "--missing-length") {
      if (value != "zero") return usage_error(kCommand, "--missing-length takes zero, found " + quoted(value));
      o.rules.missing_as_zero = true;
    }
  }
  if (o.table.empty()) return usage_error(kCommand, "--table is required");
  if (finish_source_options(kCommand, o.source) != 0) return kUsageError;
  if (!o.has_start) return usage_error(kCommand, "--reach is required");
  // True when both are given and when neither is: the two sides are then equal.
  if ((o.walks != 0) == o.has_direction) return usage_error(kCommand, "give --walk CODES or --direction up|down");
  if (o.walks != 0 && o.has_max) return usage_error(kCommand, "--max goes with --direction");
  if (o.lengths.empty() && o.rules.missing_as_zero)
    return usage_error(kCommand, "--missing-length goes with --lengths");
  if (o.out.empty()) return usage_error(kCommand, "--out FILE.svg, .png or .html is required");
  if (ends_with(o.out, ".svg")) o.drawing = Drawing::kSvg;
  else if (ends_with(o.out, ".png")) o.drawing = Drawing::kPng;
  else if (ends_with(o.out, ".html") || ends_with(o.out, ".htm")) o.drawing = Drawing::kHtml;
  else return usage_error(kCommand, "--out names a .svg, .png or .html file, found " + quoted(o.out));
  // Only a native source carries flowlines and lengths. With a plain flow table both must come
  // from elsewhere, so this is settled here rather than after the network has been loaded.
  if (!reads_as_source(o.table, o.source)) {
    if (o.geometry.empty()) return usage_error(kCommand, "a flow table holds no flowlines: give --geometry SOURCE");
    if (o.lengths == "source") return usage_error(kCommand, "a flow table has no lengths of its own: give --lengths PATH");
  }
  std::vector<NamedInput> inputs = {{"the network source", o.table}};
  if (!o.geometry.empty()) inputs.push_back({"the geometry source", o.geometry});
  // The exact word "source" is a keyword and no path, so it adds no input. A table that has that
  // very name can be given as "./source".
  if (!o.lengths.empty() && o.lengths != "source") inputs.push_back({"the lengths table", o.lengths});
  // Before anything is read or created: the map never replaces an input.
  if (output_names_an_input(kCommand, o.out, inputs)) return kTrouble;
  return -1;
}

// The lengths of --lengths: a table, or the source's own as the text that
// import writes as lengths.txt, read by the same rules, so that the map's
// distances are those of distance --lengths.
int read_lengths(const MapOptions &o, const Network &net, const CommandTable &source,
                 ReachLengths &lengths) {
  std::string text;
  if (o.lengths == "source") {
    if (const int status = source_values_text(kCommand, source, "lengths", text)) return status;
  } else {
    int reason = 0;
    const LoadStatus read = read_text_file(o.lengths, text, reason);
    if (read != LoadStatus::kLoaded)
      return trouble(kCommand, cannot(read == LoadStatus::kNotOpened ? "open" : "read", "lengths table",
                                      o.lengths, reason));
  }
  // The lengths are matched to the reaches of `net`, so the network has to be loaded first and
  // must be the one the distances are later taken over.
  if (!read_reach_lengths(text.data(), text.size(), net, o.rules, lengths)) {
    // A to-id beyond the source is a reach of the network without a length of its own.
    const char *hint = o.lengths == "source" ? " (--missing-length zero counts such reaches 0)" : "";
    return trouble(kCommand, o.lengths + ": " + lengths.error + hint);
  }
  for (const std::string &w : lengths.warnings)
    std::fprintf(stderr, "marvot-navigate %s: %s: warning: %s\n", kCommand, o.lengths.c_str(), w.c_str());
  return 0;
}

std::string reach_count(size_t n) { return std::to_string(n) + (n == 1 ? " reach" : " reaches"); }

// The reaches found: each walk's in turn, or those within the limit.
void find_reaches(const MapOptions &o, const Network &net, const double *length, MapScene &scene) {
  // The walk number is 0 for every reach here and carries no meaning, as run has the scene
  // coloured by distance in this case.
  if (o.has_direction) {
    DistanceState state;
    std::vector<int64_t> ids;
    std::vector<double> distances;
    distances_from_id(net, length, o.start, o.direction, o.max_distance, state, ids, distances);
    for (size_t i = 0; i < ids.size(); ++i) scene.reaches.push_back({ids[i], distances[i], 0});
    return;
  }
  // Each walk's reaches are what a call of the walks up to it adds to a
  // call of those before it: the walks share what they have visited.
  WalkState state;
  DistanceState distance_state;
  std::vector<int64_t> collected, ids;
  std::vector<double> distances;
  WalkSet so_far = 0;
  // The walks are taken in the order of kWalks, not in the order typed, so "N04,N01" gives the
  // same map as "N01,N04". A reach that two walks find is listed under the first of them.
  for (size_t w = 0; w < kWalkCount; ++w) {
    if ((o.walks & kWalks[w].bit) == 0) continue;
    so_far |= kWalks[w].bit;
    // The size of the previous call's result marks where this walk's own reaches begin. If N01
    // alone collects 5 reaches and N01 with N04 collects 8, entries 5 to 7 are N04's. This holds
    // because the larger call lists the earlier walks' reaches first.
    const size_t before = collected.size();
    collected.clear();
    WalkOutput output;
    output.collected = &collected;
    navigate(net, state, so_far, o.start, output);
    // Each reach's distance the way its walk goes, for its tooltip.
    const bool down = kWalks[w].reads_down;
    // navigate gives ids without distances, so a second pass over the network measures them,
    // without a limit, in the direction this walk reads.
    distances_from_id(net, length, o.start, down ? Direction::kDown : Direction::kUp,
                      std::numeric_limits<double>::infinity(), distance_state, ids, distances);
    std::vector<std::pair<int64_t, double>> by_id(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) by_id[i] = {ids[i], distances[i]};
    // Sorted by id for the binary search below, which replaces a scan of all distances for each
    // reach collected.
    std::sort(by_id.begin(), by_id.end());
    for (size_t i = before; i < collected.size(); ++i) {
      // Pairs compare by id and then by distance. Searching with minus infinity therefore lands on
      // the id's own entry whatever its distance is, or on the next larger id when it has none.
      const auto at = std::lower_bound(by_id.begin(), by_id.end(), std::make_pair(collected[i], -std::numeric_limits<double>::infinity()));
      // A walk follows 709 and 714 links alone, as distances do, so it reaches no reach they miss.
      const double distance = at != by_id.end() && at->first == collected[i] ? at->second : NAN;
      scene.reaches.push_back({collected[i], distance, static_cast<int>(w)});
    }
    // Only the current walk's bit is tested. The call covers the earlier walks again, and testing
    // all the bits would repeat their warnings.
    if ((output.navigation_errors & kWalks[w].bit) != 0)
      std::fprintf(stderr, "marvot-navigate %s: %s stopped at its budget (NAVIGATION ERROR)\n", kCommand,
                   std::string(kWalks[w].code).c_str());
  }
}

// Makes titles such as "Upstream distances from reach 7 within 2.5 km: 12 reaches" or "N01 + N04
// from reach 7: 8 reaches". The count is taken from scene.reaches, so the scene must be filled
// first.
std::string title_of(const MapOptions &o, const MapScene &scene) {
  std::string start = "reach " + std::to_string(o.start);
  if (o.has_direction) {
    std::string title = std::string(o.direction == Direction::kUp ? "Upstream" : "Downstream") +
                        " distances from " + start;
    if (o.has_max) {
      char text[40];
      // to_chars gives the shortest text that reads back as the same number, so 2.5 stays "2.5".
      // That form fits in 40 characters for any double, which is why its error code is not looked
      // at.
      title += " within " + std::string(text, std::to_chars(text, text + sizeof text, o.max_distance).ptr) +
               " " + scene.distance_unit;
    }
    return title + ": " + reach_count(scene.reaches.size());
  }
  std::string walks;
  int named = 0;
  for (size_t w = 0; w < kWalkCount; ++w)
    if ((o.walks & kWalks[w].bit) != 0) {
      if (named++ > 0) walks += " + ";
      walks += kWalks[w].code;
    }
  // A single walk has room for its full legend, which replaces the bare code; with several, the
  // codes joined by " + " are kept.
  if (named == 1)
    for (size_t w = 0; w < kWalkCount; ++w)
      if ((o.walks & kWalks[w].bit) != 0) walks = walk_legend(static_cast<int>(w));
  return walks + " from " + start + ": " + reach_count(scene.reaches.size());
}

std::string subtitle_of(const std::string &geometry, const FlowlineSource &lines, const MapFrame &frame) {
  // Only the last part of the path is shown: "data/rivers.gpkg" becomes "rivers.gpkg".
  const size_t slash = geometry.find_last_of('/');
  std::string name = slash == std::string::npos ? geometry : geometry.substr(slash + 1);
  char latitude[32];
  // The two escaped bytes are the degree sign in UTF-8. The sign of the latitude is shown by the
  // letter alone, so -12.5 is written as 12.50 with S.
  std::snprintf(latitude, sizeof latitude, "%.2f\xC2\xB0 %s", std::fabs(frame.lat0), frame.lat0 < 0 ? "S" : "N");
  return name + ", " + lines.described() + "; equirectangular projection at " + latitude;
}

int run(const MapOptions &o) {
  // Asked before the network is loaded, so that a PNG this build cannot draw fails at once and not
  // after all the reading.
  if (o.drawing == Drawing::kPng && !png_renderer_available())
    return trouble(kCommand, "built without librsvg: PNG maps cannot be drawn (write .svg or .html)");
  Network net;
  CommandTable source;
  // A flow table's ids at 64 bits, as the flowlines' ids are; a source's at its own width.
  int id_width = reads_as_source(o.table, o.source) ? 0 : 64;
  if (const int status = load_command_network(kCommand, o.table, o.source, id_width, net, source))
    return status;
  // A start without links is only a warning: the map is still tried, and the check on reached
  // flowlines below decides whether there is anything to draw.
  if (find_reach(net, o.start) == kNoReach)
    std::fprintf(stderr, "marvot-navigate %s: warning: reach %lld is in no link of %s\n", kCommand,
                 static_cast<long long>(o.start), o.table.c_str());
  ReachLengths lengths;
  if (!o.lengths.empty())
    if (const int status = read_lengths(o, net, source, lengths)) return status;

  MapScene scene;
  scene.start = o.start;
  scene.colouring = o.has_direction ? MapColouring::kByDistance : MapColouring::kByWalk;
  // A lengths table does not state its unit, so its distances are labelled "length units"; only
  // the source's own lengths are known to be in km.
  scene.distance_unit = o.lengths.empty() ? "reaches" : o.lengths == "source" ? "km" : "length units";
  // A null length array makes the distances count reaches, in step with the "reaches" unit set
  // above.
  find_reaches(o, net, o.lengths.empty() ? nullptr : lengths.length.data(), scene);

  const std::string &geometry = o.geometry.empty() ? o.table : o.geometry;
  FlowlineSource lines;
  std::string error;
  if (!lines.open(geometry, error)) return trouble(kCommand, error);
  std::vector<int64_t> ids;
  // Reduced to distinct ids in order, so that the number of ids can be compared with the number of
  // distinct reaches that were drawn.
  for (const MapReach &r : scene.reaches) ids.push_back(r.id);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (!lines.read_ids(ids, scene.reached_lines, error)) return trouble(kCommand, error);
  // Checked before frame_around, which takes its extent from these lines, and before the output is
  // created, so that an existing map is left alone.
  if (scene.reached_lines.empty())
    return trouble(kCommand, "no reach of the " + reach_count(scene.reaches.size()) + " found has a flowline in " +
                                 geometry + ": nothing written");
  // A source may hold several features for one reach, so distinct ids are counted and not lines.
  // With 10 ids asked for and 12 features that cover 9 of them, the warning says 1.
  std::vector<int64_t> drawn;
  for (const Flowline &line : scene.reached_lines) drawn.push_back(line.id);
  std::sort(drawn.begin(), drawn.end());
  drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
  if (drawn.size() < ids.size())
    std::fprintf(stderr, "marvot-navigate %s: warning: %zu of the reaches found have no flowline in %s\n",
                 kCommand, ids.size() - drawn.size(), geometry.c_str());
  // Framed on the reached lines alone: the surrounding network fills the picture but does not
  // widen it. This is why the flowlines are read in two steps, the second limited to the frame.
  const MapFrame frame = frame_around(scene.reached_lines);
  if (!lines.read_within(frame_bounds(frame), ids, scene.network_lines, error)) return trouble(kCommand, error);
  scene.has_orders = lines.has_orders();
  // Set only now, as the title counts the reaches found and the subtitle needs the frame's
  // latitude; draw_map takes the scene as complete.
  scene.title = title_of(o, scene);
  scene.subtitle = subtitle_of(geometry, lines, frame);

  const MapPicture picture = draw_map(scene, frame);
  std::string bytes;
  if (o.drawing == Drawing::kSvg) bytes = picture.svg;
  else if (o.drawing == Drawing::kHtml) bytes = map_page(picture, scene.title);
  else if (!render_png(picture, bytes, error)) return trouble(kCommand, "cannot render the PNG: " + error);

  // Written beside the file and put in its place once whole.
  CommandOutput out;
  if (const int e = out.open(o.out)) return trouble(kCommand, cannot("create", "map", o.out, e));
  out.write(bytes.data(), bytes.size());
  if (const int status = out.finish_for(kCommand, o.out)) return status;
  std::fprintf(stderr, "map: %s; %zu flowlines drawn, %zu around them: %s\n", scene.title.c_str(),
               scene.reached_lines.size(), scene.network_lines.size(), o.out.c_str());
  return 0;
}

}  // namespace

// The build is checked before the arguments are read, so without GDAL every call ends here, --help
// included. run_command is handed the default options, the parser and run.
int map_command(int argc, char **argv) {
  if (!native_reader_available()) return trouble(kCommand, "built without GDAL");
  return run_command(kCommand, argc, argv, MapOptions{}, read_arguments, run);
}
