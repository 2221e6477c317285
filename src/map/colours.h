// The colours of a map: viridis for distances, one colour a walk.
#ifndef MARVOT_MAP_COLOURS_H_
#define MARVOT_MAP_COLOURS_H_

#include <cstdint>
#include <string>

struct Rgb {
  uint8_t r, g, b;
};

// Viridis at `t` from 0 to 1 (clamped; NaN reads as 0), between its entries
// linearly.
Rgb viridis(double t);

// The colour of walk `walk`, an index into kWalks.
Rgb walk_colour(int walk);

// "#rrggbb".
std::string colour_text(Rgb c);

#endif  // MARVOT_MAP_COLOURS_H_
