// The pieces of the map's SVG text: escaped words and numbers in fixed forms.
#ifndef MARVOT_MAP_SVG_TEXT_H_
#define MARVOT_MAP_SVG_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

// Appends `text` as XML character data or an attribute value: & < > " '
// as entities, a control character other than tab, line feed and carriage
// return (which XML 1.0 cannot hold) and every byte of a malformed UTF-8
// sequence as U+FFFD.
void append_escaped(std::string &out, std::string_view text);

// Appends `value` with `decimals` digits after the point, -0 as 0.
void append_fixed(std::string &out, double value, int decimals);

// Appends `value` in the shortest form that reads back as the same double.
void append_shortest(std::string &out, double value);

// Appends `value` in decimal.
void append_integer(std::string &out, int64_t value);

// `value` in at most three significant digits, no trailing zeros: a
// legend's tick.
std::string tick_text(double value);

// Appends "<NAME": an element opened, its attributes to follow.
void open_element(std::string &out, const char *name);

// Appends ` NAME="VALUE"`, the value escaped.
void attribute(std::string &out, const char *name, std::string_view value);

// Appends ` NAME="VALUE"`, the number with `decimals` digits after the point.
void attribute(std::string &out, const char *name, double value, int decimals = 1);

// Appends "X Y", a point of path data, each to a tenth of a pixel.
void append_point(std::string &out, double px, double py);

// Appends a whole text element at (x, y) holding `text` escaped, with the
// attributes `extra` as they are.
void text_element(std::string &out, double x, double y, std::string_view text,
                  std::string_view extra = {});

#endif  // MARVOT_MAP_SVG_TEXT_H_
