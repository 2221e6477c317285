// The map as one HTML page: the SVG inline, so that the page needs no file
// beside it, and its titles show as tooltips where the pointer rests.
#include "map/map.h"
#include "map/svg_text.h"

std::string map_page(const MapPicture &picture, const std::string &title) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  append_escaped(page, title);
  page +=
      "</title>\n<style>\nbody { margin: 0; background: #ffffff; }\nsvg { display: block; }\n"
      "#reached path:hover { stroke-width: 6px; }\n</style>\n</head>\n<body>\n";
  // An HTML parser takes inline SVG without its XML declaration.
  const std::string &svg = picture.svg;
  const size_t root = svg.find("<svg");
  page.append(svg, root == std::string::npos ? 0 : root, std::string::npos);
  page += "</body>\n</html>\n";
  return page;
}
