// Pictures of what a walk found: the reached flowlines coloured by distance
// or by walk over the network around them, drawn as SVG (and as a page
// holding it, or a PNG rendered from it), with the flowlines read from a
// source through GDAL.
#ifndef MARVOT_MAP_MAP_H_
#define MARVOT_MAP_MAP_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A point in WGS 84 degrees.
struct LonLat {
  double lon;
  double lat;
};

// A box in WGS 84 degrees.
struct LonLatBox {
  double west, south, east, north;
};

// One flowline of a source: its reach id, its stream order and its line
// parts, in WGS 84.
struct Flowline {
  int64_t id = 0;
  int32_t order = 0;               // stream order; 0 where the source has none
  std::vector<LonLat> points;      // every part's points, one part after another
  std::vector<uint32_t> part_ends;  // the end (one past) in `points` of each part
};

// The local frame a map is drawn in: an equirectangular projection at the
// centre latitude, in km east and north of the centre, and the part of it
// that the map shows.
struct MapFrame {
  double lon0 = 0, lat0 = 0;                  // the centre, degrees
  double x_min = 0, x_max = 0, y_min = 0, y_max = 0;  // km
};

// The mean Earth radius (IUGG), km: the projection's scale.
constexpr double kEarthRadiusKm = 6371.0088;

// Projects `p` into the frame centred at (lon0, lat0): km east and north.
void project(const MapFrame &frame, LonLat p, double &x, double &y);

// The frame that a map of `lines` shows: their extent, grown on each side
// by a margin (8% of its larger side, at least 0.3 km), then widened
// in one direction to the map's proportions. The centre is the middle of
// their extent in degrees. An empty `lines` gives a frame around (0, 0).
MapFrame frame_around(const std::vector<Flowline> &lines);

// The box in degrees that `frame` shows (the inverse of `project` at its corners).
LonLatBox frame_bounds(const MapFrame &frame);

// The longest of 1, 2 or 5 times a power of ten that is at most `km`; 0
// for anything not above 0.
double scale_bar_km(double km);

// What colours the reached flowlines.
enum class MapColouring { kByDistance, kByWalk };

// A reach that the walk found: its id, its distance from the start (NaN
// where none is known: its tooltip then gives none), and the walk that
// found it (an index into kWalks).
struct MapReach {
  int64_t id;
  double distance;
  int walk;
};

// Everything a map shows.
struct MapScene {
  std::string title;     // names the walk, the start and the count
  std::string subtitle;  // the source and the projection
  int64_t start = 0;
  MapColouring colouring = MapColouring::kByDistance;
  std::string distance_unit;  // "km" or "reaches", as the legend says it
  std::vector<MapReach> reaches;         // what the walk found, in its order
  std::vector<Flowline> reached_lines;   // the flowlines of those reaches
  std::vector<Flowline> network_lines;   // the other flowlines around them
  bool has_orders = false;               // the source gives stream orders
};

// A drawn map: the SVG document and its size in pixels.
struct MapPicture {
  std::string svg;
  int width = 0;
  int height = 0;
};

// Draws `scene` in `frame` as one SVG document (UTF-8, every text escaped):
// the network in light grey, the reached flowlines coloured (viridis by
// distance, one colour a walk otherwise) with an SVG title each naming the
// reach, its walk when coloured by walk, and its distance; line widths by
// stream order where the scene has them, the start marked, a legend, a
// scale bar and the title.
MapPicture draw_map(const MapScene &scene, const MapFrame &frame);

// One self-contained HTML page holding `picture`'s SVG inline, titled
// `title`: no script, style sheet or image from elsewhere.
std::string map_page(const MapPicture &picture, const std::string &title);

// Whether this build renders PNG (it links librsvg).
bool png_renderer_available();

// Renders `picture` into PNG bytes at its own size. Returns false, with
// `error` set to the renderer's reason, when it cannot.
bool render_png(const MapPicture &picture, std::string &png, std::string &error);

// The flowlines of a source, read through GDAL: the first layer with line
// geometries and a reach id field (COMID, NHDPlusID, HYRIV_ID, ...), with a
// stream order field where it has one (StreamOrde, else StreamCalc or
// ORD_STRA), the geometries taken into WGS 84.
class FlowlineSource {
 public:
  FlowlineSource();
  ~FlowlineSource();
  FlowlineSource(const FlowlineSource &) = delete;
  FlowlineSource &operator=(const FlowlineSource &) = delete;

  // Opens `path`. Returns false, with `error` set to one line saying why
  // (the source cannot be opened, or holds no such layer: its layers are
  // listed), or "built without GDAL".
  bool open(const std::string &path, std::string &error);

  // Appends the flowlines whose ids are in `ids` (ascending), in the
  // layer's order. Returns false, with `error` set, when the read fails
  // part-way or a geometry cannot be taken into WGS 84.
  bool read_ids(const std::vector<int64_t> &ids, std::vector<Flowline> &out, std::string &error);

  // Appends the flowlines that cross `box`, but for those whose ids are in
  // `skip` (ascending). Returns false as read_ids does.
  bool read_within(const LonLatBox &box, const std::vector<int64_t> &skip,
                   std::vector<Flowline> &out, std::string &error);

  // Whether the layer gives stream orders.
  bool has_orders() const;

  // "layer L (id field F, order field G)": what is read.
  std::string described() const;

 private:
  struct Open;
  std::unique_ptr<Open> open_;
};

// The legend's words for walk `walk` (an index into kWalks):
// "N03 upstream with every tributary".
const char *walk_legend(int walk);

#endif  // MARVOT_MAP_MAP_H_
