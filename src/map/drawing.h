// What the map's drawing and its legend share: the frame on the picture,
// the widths and colours of lines, the start's mark.
#ifndef MARVOT_MAP_DRAWING_H_
#define MARVOT_MAP_DRAWING_H_

#include <cstdint>
#include <string>

#include "map/layout.h"
#include "map/map.h"

inline constexpr char kNetworkGrey[] = "#c8c8c8";

// Frame km to picture pixels: one scale both ways, north up.
struct Canvas {
  const MapFrame &frame;
  double scale;       // pixels a km
  double map_height;  // pixels

  void to_pixels(LonLat p, double &px, double &py) const {
    double x = 0, y = 0;
    project(frame, p, x, y);
    px = kMapLeft + (x - frame.x_min) * scale;
    py = kMapTop + (frame.y_max - y) * scale;
  }
};

// The width of a flowline of stream order `order` (0 for none).
double line_width(const MapScene &scene, int32_t order, bool reached);

// A distance with its unit: "1.5 km", "3 reaches".
std::string distance_words(const MapScene &scene, double distance);

// The largest distance that a colour stands for: the farthest finite one.
double colour_range(const MapScene &scene);

// The start's mark, a white ring, at (px, py); with `id` when not null.
void draw_start(std::string &out, double px, double py, int64_t start, const char *id);

// A round length in km at the map's bottom left, a fifth of its width at most.
void draw_scale_bar(std::string &out, const Canvas &canvas);

// The legend at the map's right: the colours (a ramp of distances or a
// row a walk), the grey of what was not reached, the start, the widths of
// the stream orders.
void draw_legend(std::string &out, const MapScene &scene, bool start_drawn);

#endif  // MARVOT_MAP_DRAWING_H_
