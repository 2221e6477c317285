// Where the parts of a map stand on the picture, in pixels.
#ifndef MARVOT_MAP_LAYOUT_H_
#define MARVOT_MAP_LAYOUT_H_

constexpr int kPictureWidth = 1100;
constexpr double kMapLeft = 20;
constexpr double kMapTop = 70;
constexpr double kMapWidth = 740;
// A map shorter or taller than these is widened the other way instead, so
// that a long thin basin still leaves room for the legend and the page.
constexpr double kMapMinHeight = 420;
constexpr double kMapMaxHeight = 860;
constexpr double kLegendLeft = 780;
constexpr double kBottomMargin = 20;

#endif  // MARVOT_MAP_LAYOUT_H_
