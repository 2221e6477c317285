// The local frame of a map: an equirectangular projection at the centre
// latitude. Over the few tens of km a walk's picture spans, its distances
// differ from the geodesic ones by well under a percent, so one scale bar
// holds across the map.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "map/layout.h"
#include "map/map.h"

namespace {

constexpr double kRadians = std::numbers::pi / 180;

}  // namespace

void project(const MapFrame &frame, LonLat p, double &x, double &y) {
  x = kEarthRadiusKm * (p.lon - frame.lon0) * kRadians * std::cos(frame.lat0 * kRadians);
  y = kEarthRadiusKm * (p.lat - frame.lat0) * kRadians;
}

MapFrame frame_around(const std::vector<Flowline> &lines) {
  MapFrame frame;
  double west = INFINITY, east = -INFINITY, south = INFINITY, north = -INFINITY;
  for (const Flowline &line : lines)
    for (const LonLat &p : line.points) {
      west = std::min(west, p.lon);
      east = std::max(east, p.lon);
      south = std::min(south, p.lat);
      north = std::max(north, p.lat);
    }
  if (west > east) west = east = south = north = 0;
  frame.lon0 = (west + east) / 2;
  frame.lat0 = (south + north) / 2;
  project(frame, {west, south}, frame.x_min, frame.y_min);
  project(frame, {east, north}, frame.x_max, frame.y_max);
  const double margin =
      std::max(0.08 * std::max(frame.x_max - frame.x_min, frame.y_max - frame.y_min), 0.3);
  frame.x_min -= margin;
  frame.x_max += margin;
  frame.y_min -= margin;
  frame.y_max += margin;
  const double w = frame.x_max - frame.x_min, h = frame.y_max - frame.y_min;
  const double height = kMapWidth * h / w;
  if (height < kMapMinHeight) {
    const double grow = (w * kMapMinHeight / kMapWidth - h) / 2;
    frame.y_min -= grow;
    frame.y_max += grow;
  } else if (height > kMapMaxHeight) {
    const double grow = (h * kMapWidth / kMapMaxHeight - w) / 2;
    frame.x_min -= grow;
    frame.x_max += grow;
  }
  return frame;
}

LonLatBox frame_bounds(const MapFrame &frame) {
  const double lon_per_km = 1 / (kEarthRadiusKm * kRadians * std::cos(frame.lat0 * kRadians));
  const double lat_per_km = 1 / (kEarthRadiusKm * kRadians);
  return {frame.lon0 + frame.x_min * lon_per_km, frame.lat0 + frame.y_min * lat_per_km,
          frame.lon0 + frame.x_max * lon_per_km, frame.lat0 + frame.y_max * lat_per_km};
}

double scale_bar_km(double km) {
  if (!(km > 0) || std::isinf(km)) return 0;
  const double power = std::pow(10.0, std::floor(std::log10(km)));
  // log10 may land a hair below an exact power: take the next one up when it fits.
  for (double step : {10.0, 5.0, 2.0, 1.0})
    if (step * power <= km * (1 + 1e-12)) return step * power;
  return power / 2;
}
