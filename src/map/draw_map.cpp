// Draws a map as SVG: the network in grey, the reached flowlines coloured
// over it, the start, and around them the legend, the scale bar and the title.
#include <algorithm>
#include <cmath>

#include "base/walks.h"
#include "map/colours.h"
#include "map/drawing.h"
#include "map/svg_text.h"

// Thicker with each stream order, so the main stems stand out; reached
// flowlines a step thicker than the grey ones of the same order.
double line_width(const MapScene &scene, int32_t order, bool reached) {
  // Without a usable order the width is 0.8. Order 1 gives 0.5 and order 3 gives 0.5 + 0.7 * 2 =
  // 1.9, or 2.9 when reached; orders above 10 are drawn as 10, at 6.8.
  double width = 0.8;
  if (scene.has_orders && order > 0) width = 0.5 + 0.7 * (std::min(order, 10) - 1);
  return reached ? width + 1.0 : width;
}

std::string distance_words(const MapScene &scene, double distance) {
  std::string text;
  append_shortest(text, distance);
  if (scene.distance_unit == "reaches" && distance == 1) return text + " reach";
  return text + " " + scene.distance_unit;
}

double colour_range(const MapScene &scene) {
  // Starting from 0 means a scene with no finite distance yields 0, which reach_colour checks
  // before it divides. An infinite distance is passed over, as it would press every finite one
  // down to the ramp's first colour.
  double most = 0;
  for (const MapReach &r : scene.reaches)
    if (std::isfinite(r.distance)) most = std::max(most, r.distance);
  return most;
}

void draw_start(std::string &out, double px, double py, int64_t start, const char *id) {
  open_element(out, "circle");
  // An id may occur only once in an SVG document, so just one mark can carry a given one; further
  // marks pass null.
  if (id != nullptr) attribute(out, "id", id);
  attribute(out, "cx", px);
  attribute(out, "cy", py);
  out += " r=\"6\" fill=\"#ffffff\" stroke=\"#000000\" stroke-width=\"2.5\"><title>start: reach ";
  append_integer(out, start);
  out += "</title></circle>\n";
}

namespace {

// The path data of a flowline: one M..L run a part, with the points that
// fall on the last one's tenth of a pixel left out. A part of one point
// still shows, as the dot its round caps make.
void append_path_data(std::string &out, const Canvas &canvas, const Flowline &line) {
  // part_ends holds the index one past each part's last point: ends 3 and 5 split five points into
  // 0 to 2 and 3 to 4. They must ascend and stay within line.points, as the loop checks neither.
  uint32_t begin = 0;
  for (uint32_t end : line.part_ends) {
    std::vector<std::string> points;
    for (uint32_t i = begin; i < end; ++i) {
      double px = 0, py = 0;
      canvas.to_pixels(line.points[i], px, py);
      std::string point;
      append_point(point, px, py);
      // The written texts are compared, not the coordinates, so two points count as one exactly
      // when they would print alike. Only the last kept point is looked at, so a line may come
      // back to an earlier place.
      if (points.empty() || point != points.back()) points.push_back(std::move(point));
    }
    begin = end;
    if (points.empty()) continue;
    // The space parts one M run from the next, so callers pass `out` empty, or holding path data
    // to be continued.
    if (!out.empty()) out += ' ';
    out += 'M' + points[0];
    if (points.size() == 1) out += " L" + points[0];
    for (size_t i = 1; i < points.size(); ++i) out += " L" + points[i];
  }
}

Rgb reach_colour(const MapScene &scene, const MapReach &r, double range) {
  if (scene.colouring == MapColouring::kByWalk) return walk_colour(r.walk);
  // A distance of 3 in a range of 12 takes the colour at 0.25. When the range is 0, as when only
  // the start was reached, every reach takes the colour at 0.
  return viridis(range > 0 ? r.distance / range : 0);
}

void draw_network(std::string &out, const MapScene &scene, const Canvas &canvas) {
  out += "<g id=\"network\" stroke=\"";
  out += kNetworkGrey;
  out += "\">\n";
  for (const Flowline &line : scene.network_lines) {
    open_element(out, "path");
    std::string d;
    append_path_data(d, canvas, line);
    attribute(out, "d", d);
    attribute(out, "stroke-width", line_width(scene, line.order, false), 2);
    out += "/>\n";
  }
  out += "</g>\n";
}

// The reached flowlines, the farthest first, so that the nearer ones and
// the start lie on top where lines meet.
void draw_reached(std::string &out, const MapScene &scene, const Canvas &canvas,
                  const std::vector<const MapReach *> &reach_of_line) {
  const double range = colour_range(scene);
  std::vector<size_t> order;
  // `order` holds indices into scene.reached_lines. Lines without a reach are dropped here, so the
  // sorts and the drawing loop can follow the pointers unchecked.
  for (size_t k = 0; k < reach_of_line.size(); ++k)
    if (reach_of_line[k] != nullptr) order.push_back(k);
  if (scene.colouring == MapColouring::kByWalk) {
    // Found later first: the walks' own order, reversed.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      // The pointers all point into scene.reaches, so comparing them compares places in that list;
      // pointers to copies would lose the order.
      return reach_of_line[a] > reach_of_line[b];
    });
  } else {
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return reach_of_line[a]->distance > reach_of_line[b]->distance;
    });
  }
  out += "<g id=\"reached\">\n";
  for (size_t k : order) {
    const Flowline &line = scene.reached_lines[k];
    const MapReach &r = *reach_of_line[k];
    open_element(out, "path");
    std::string d;
    append_path_data(d, canvas, line);
    attribute(out, "d", d);
    attribute(out, "stroke", colour_text(reach_colour(scene, r, range)));
    attribute(out, "stroke-width", line_width(scene, line.order, true), 2);
    // The id's text is made once and used for both data-id and the title.
    std::string id;
    append_integer(id, r.id);
    attribute(out, "data-id", id);
    std::string title = "reach " + id + ": ";
    if (scene.colouring == MapColouring::kByWalk) {
      attribute(out, "data-walk", kWalks[r.walk].code);
      title += walk_legend(r.walk);
      // The comma is added only when a distance follows: "reach 12: N02 upstream along the main
      // path, 2.5 km from the start". With a NaN distance the title ends after the walk's words.
      if (!std::isnan(r.distance)) title += ", ";
    }
    if (!std::isnan(r.distance)) {
      std::string distance;
      append_shortest(distance, r.distance);
      attribute(out, "data-distance", distance);
      title += distance_words(scene, r.distance) + " from the start";
    }
    out += "><title>";
    append_escaped(out, title);
    out += "</title></path>\n";
  }
  out += "</g>\n";
}

// Where the start is marked: halfway along its flowline's first part.
bool start_point(const MapScene &scene, const Canvas &canvas,
                 const std::vector<const MapReach *> &reach_of_line, double &px, double &py) {
  for (size_t k = 0; k < scene.reached_lines.size(); ++k) {
    const Flowline &line = scene.reached_lines[k];
    if (reach_of_line[k] == nullptr || line.id != scene.start || line.points.empty()) continue;
    const uint32_t end = line.part_ends.empty() ? 0 : line.part_ends[0];
    if (end == 0) continue;
    // Lengths are measured in picture pixels, after projection, so that halfway means halfway
    // along the line as drawn.
    std::vector<double> x(end), y(end);
    double total = 0;
    for (uint32_t i = 0; i < end; ++i) {
      canvas.to_pixels(line.points[i], x[i], y[i]);
      if (i > 0) total += std::hypot(x[i] - x[i - 1], y[i] - y[i - 1]);
    }
    // The first point stands when no step has any length, as in a part of one point.
    px = x[0];
    py = y[0];
    double walked = 0;
    for (uint32_t i = 1; i < end; ++i) {
      const double step = std::hypot(x[i] - x[i - 1], y[i] - y[i - 1]);
      // With steps of 4 and 10 pixels, half the total is 7: the first step ends short at 4, and
      // the second is entered by (7 - 4) / 10 = 0.3 of its length. Asking for step > 0 keeps
      // repeated points from causing a division by zero.
      if (step > 0 && walked + step >= total / 2) {
        const double f = (total / 2 - walked) / step;
        px = x[i - 1] + (x[i] - x[i - 1]) * f;
        py = y[i - 1] + (y[i] - y[i - 1]) * f;
        break;
      }
      walked += step;
    }
    return true;
  }
  return false;
}

}  // namespace

const char *walk_legend(int walk) {
  static const char *const kWords[kWalkCount] = {
      "N01 downstream along the main path", "N02 upstream along the main path",
      "N03 upstream with every tributary", "N04 downstream with every divergence"};
  // The mask keeps the index within the four texts.
  return kWords[walk & 3];
}

MapPicture draw_map(const MapScene &scene, const MapFrame &frame) {
  // The frame must have a width above zero. The same scale sets the map's height, so the picture
  // grows taller with the frame's proportions.
  const double scale = kMapWidth / (frame.x_max - frame.x_min);
  const Canvas canvas{frame, scale, (frame.y_max - frame.y_min) * scale};
  MapPicture picture;
  picture.width = kPictureWidth;
  picture.height = static_cast<int>(std::ceil(kMapTop + canvas.map_height + kBottomMargin));

  // Each line's reach, found by id: the scene lists the reaches in the walk's order.
  std::vector<const MapReach *> by_id(scene.reaches.size());
  // Pointers rather than copies: draw_reached relies on them pointing into scene.reaches.
  for (size_t i = 0; i < by_id.size(); ++i) by_id[i] = &scene.reaches[i];
  std::sort(by_id.begin(), by_id.end(), [](const MapReach *a, const MapReach *b) { return a->id < b->id; });
  // A line of no reach of the scene is not drawn.
  std::vector<const MapReach *> reach_of_line;
  for (const Flowline &line : scene.reached_lines) {
    const auto at = std::lower_bound(by_id.begin(), by_id.end(), line.id,
                                     [](const MapReach *r, int64_t id) { return r->id < id; });
    // lower_bound stops at the first id not below the line's: among 3, 7 and 9, a line of 8 lands
    // on 9 and gets null. The null is still pushed, to keep reach_of_line in step with
    // scene.reached_lines.
    reach_of_line.push_back(at != by_id.end() && (*at)->id == line.id ? *at : nullptr);
  }

  std::string &out = picture.svg;
  out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"";
  attribute(out, "width", static_cast<double>(picture.width), 0);
  attribute(out, "height", static_cast<double>(picture.height), 0);
  // The viewBox repeats the width and height, so one drawing unit is one pixel, as
  // Canvas::to_pixels assumes.
  out += " viewBox=\"0 0 ";
  append_integer(out, picture.width);
  out += ' ';
  append_integer(out, picture.height);
  out += "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n<title>";
  append_escaped(out, scene.title);
  out += "</title>\n<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n<defs>\n";
  out += "<clipPath id=\"map-area\"><rect";
  attribute(out, "x", kMapLeft);
  attribute(out, "y", kMapTop);
  attribute(out, "width", kMapWidth);
  attribute(out, "height", canvas.map_height);
  out += "/></clipPath>\n";
  if (scene.colouring == MapColouring::kByDistance) {
    // The gradient runs from y 1 to y 0, so offset 0 lies at the bottom and the far end at the
    // top. SVG blends straight between stops, hence 33 samples of viridis; the ninth, k = 8, sits
    // at 0.25.
    out += "<linearGradient id=\"distance-ramp\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">\n";
    constexpr int kStops = 32;
    for (int k = 0; k <= kStops; ++k) {
      out += "<stop";
      attribute(out, "offset", static_cast<double>(k) / kStops, 4);
      attribute(out, "stop-color", colour_text(viridis(static_cast<double>(k) / kStops)));
      out += "/>\n";
    }
    out += "</linearGradient>\n";
  }
  out += "</defs>\n";
  text_element(out, kMapLeft, 32, scene.title, "font-size=\"20\" font-weight=\"bold\"");
  text_element(out, kMapLeft, 54, scene.subtitle, "font-size=\"13\" fill=\"#444444\"");
  // SVG paints in document order, so the grey network goes first and the reached lines over it.
  // Both layers inherit the clip, the round caps and fill none, without which open paths would be
  // filled black.
  out += "<g clip-path=\"url(#map-area)\" fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
  draw_network(out, scene, canvas);
  draw_reached(out, scene, canvas, reach_of_line);
  out += "</g>\n";
  double px = 0, py = 0;
  // The group is closed by now, so the start's ring is not clipped at the map's edge. px and py
  // are set only when start_point returns true, and the legend is told whether a mark was drawn.
  const bool start_drawn = start_point(scene, canvas, reach_of_line, px, py);
  if (start_drawn) draw_start(out, px, py, scene.start, "start");
  out += "<rect";
  attribute(out, "x", kMapLeft);
  attribute(out, "y", kMapTop);
  attribute(out, "width", kMapWidth);
  attribute(out, "height", canvas.map_height);
  out += " fill=\"none\" stroke=\"#999999\" stroke-width=\"1\"/>\n";
  draw_scale_bar(out, canvas);
  draw_legend(out, scene, start_drawn);
  out += "</svg>\n";
  return picture;
}
