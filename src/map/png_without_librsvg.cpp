// A build without librsvg draws SVG and HTML maps, and says so for PNG.
#include "map/map.h"

bool png_renderer_available() { return false; }

bool render_png(const MapPicture &, std::string &png, std::string &error) {
  png.clear();
  error = "built without librsvg";
  return false;
}
