// The parts of a map around its lines: the scale bar and the legend.
#include <algorithm>

#include "base/walks.h"
#include "map/colours.h"
#include "map/drawing.h"
#include "map/svg_text.h"

namespace {

// One legend row: a swatch (a line, or the start's circle) and its words.
struct LegendRows {
  // `y` is the text baseline of the next row. Each method draws at it and then moves it down, so
  // rows stack in the order of the calls.
  std::string &out;
  double y;
  void line(const std::string &colour, double width, std::string_view words) {
    // The swatch is 28 px long and lies 4 px above the baseline, about the middle of the letters;
    // the words start 10 px after it.
    open_element(out, "path");
    std::string d = "M";
    append_point(d, kLegendLeft, y - 4);
    d += " L";
    append_point(d, kLegendLeft + 28, y - 4);
    attribute(out, "d", d);
    attribute(out, "stroke", colour);
    attribute(out, "stroke-width", width, 2);
    out += " stroke-linecap=\"round\" fill=\"none\"/>\n";
    text_element(out, kLegendLeft + 38, y, words);
    y += 22;
  }
  void heading(std::string_view words) {
    // Six px more than between plain rows set a heading off from the group above.
    y += 6;
    text_element(out, kLegendLeft, y, words, "font-weight=\"bold\"");
    y += 22;
  }
};

// The colour ramp of the distances, bottom 0, top the farthest, with ticks
// at round values.
void draw_distance_ramp(std::string &out, const MapScene &scene, LegendRows &rows) {
  rows.heading("distance from the start (" + scene.distance_unit + ")");
  const double range = colour_range(scene);
  const double top = rows.y - 6, height = 200, bottom = top + height;
  open_element(out, "rect");
  attribute(out, "x", kLegendLeft);
  attribute(out, "y", top);
  out += " width=\"18\"";
  attribute(out, "height", height);
  out += " fill=\"url(#distance-ramp)\" stroke=\"#666666\" stroke-width=\"0.5\"/>\n";
  // A third of the range, rounded down to 1, 2 or 5 times a power of ten. A range of 100 gives
  // 33.3 and so a step of 20: ticks at 0, 20, 40, 60, 80 and 100.
  const double step = range > 0 ? scale_bar_km(range / 3) : 1;
  for (int k = 0;; ++k) {
    const double value = k * step;
    // The small tolerance keeps a last tick that rounding puts just above the range. With a range
    // of 0 the loop ends after the single tick 0.
    if (range > 0 ? value > range * (1 + 1e-9) : k > 0) break;
    // Values grow upwards while y grows downwards: 20 of 100 on the 200 px ramp lies 40 px above
    // the bottom.
    const double y = range > 0 ? bottom - value / range * height : bottom;
    open_element(out, "path");
    std::string d = "M";
    append_point(d, kLegendLeft + 18, y);
    d += " L";
    append_point(d, kLegendLeft + 23, y);
    attribute(out, "d", d);
    out += " stroke=\"#000000\" stroke-width=\"1\"/>\n";
    text_element(out, kLegendLeft + 27, y + 4.5, tick_text(value));
  }
  rows.y = bottom + 26;
  if (range > 0) {
    text_element(out, kLegendLeft, rows.y, "farthest: " + tick_text(range) + " " + scene.distance_unit, "fill=\"#444444\"");
    rows.y += 22;
  }
}

}  // namespace

void draw_scale_bar(std::string &out, const Canvas &canvas) {
  const double width_km = canvas.frame.x_max - canvas.frame.x_min;
  // The bar takes at most about a fifth of the map's width: 74 km gives 14.8, so a bar of 10 km.
  const double km = scale_bar_km(width_km / 5);
  const double length = km * canvas.scale;
  const double x = kMapLeft + 16, y = kMapTop + canvas.map_height - 16;
  out += "<g id=\"scale-bar\">\n";
  // A mostly opaque white box, 8 px wider than the bar on either side, keeps the bar and its words
  // readable over the flowlines.
  open_element(out, "rect");
  attribute(out, "x", x - 8);
  attribute(out, "y", y - 30);
  attribute(out, "width", length + 16);
  out += " height=\"40\" fill=\"#ffffff\" fill-opacity=\"0.8\"/>\n";
  open_element(out, "path");
  std::string d = "M";
  // One stroke: down the left end mark, along the bar, up the right end mark.
  append_point(d, x, y - 6);
  d += " L";
  append_point(d, x, y);
  d += " L";
  append_point(d, x + length, y);
  d += " L";
  append_point(d, x + length, y - 6);
  attribute(out, "d", d);
  out += " fill=\"none\" stroke=\"#000000\" stroke-width=\"2\"/>\n";
  text_element(out, x + length / 2, y - 10, tick_text(km) + " km",
               "font-size=\"13\" text-anchor=\"middle\"");
  out += "</g>\n";
}

// Stacks the groups through one LegendRows, so a group that is left out leaves no gap.
void draw_legend(std::string &out, const MapScene &scene, bool start_drawn) {
  out += "<g id=\"legend\" font-size=\"13\">\n";
  LegendRows rows{out, kMapTop + 14};
  if (scene.colouring == MapColouring::kByDistance) {
    draw_distance_ramp(out, scene, rows);
  } else {
    rows.heading("walk");
    for (size_t w = 0; w < kWalkCount; ++w) {
      // Only walks that found at least one reach get a row, in the order of their index.
      const bool found = std::any_of(scene.reaches.begin(), scene.reaches.end(),
                                     [w](const MapReach &r) { return r.walk == static_cast<int>(w); });
      if (found) rows.line(colour_text(walk_colour(static_cast<int>(w))), 3, walk_legend(static_cast<int>(w)));
    }
  }
  rows.y += 4;
  rows.line(kNetworkGrey, 2, "not reached");
  if (start_drawn) {
    std::string words = "start, reach ";
    append_integer(words, scene.start);
    // Centred on the middle of the 28 px that the line swatches take, so that circle and lines
    // align.
    draw_start(out, kLegendLeft + 14, rows.y - 4, scene.start, nullptr);
    text_element(out, kLegendLeft + 38, rows.y, words);
    rows.y += 22;
  }
  if (scene.has_orders) {
    // 0 means no order seen yet, which works because orders of 0 or less are skipped.
    int32_t low = 0, high = 0;
    for (const auto *lines : {&scene.reached_lines, &scene.network_lines})
      for (const Flowline &line : *lines) {
        if (line.order <= 0) continue;
        low = low == 0 ? line.order : std::min(low, line.order);
        high = std::max(high, line.order);
      }
    // No heading is drawn when has_orders is set but no line here carries an order.
    if (high > 0) {
      rows.heading("stream order");
      // Runs through the whole span: orders 3 and 5 give rows 3, 4 and 5, even if no line has
      // order 4.
      for (int32_t order = low; order <= high; ++order) {
        std::string words;
        append_integer(words, order);
        rows.line("#555555", line_width(scene, order, true), words);
      }
    }
  }
  out += "</g>\n";
}
