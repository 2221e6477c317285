// The layouts the reader knows: each one's name, what it reads and every
// rule it applies, in one table (the README's table says the same).
#ifndef MARVOT_NATIVE_LAYOUTS_H_
#define MARVOT_NATIVE_LAYOUTS_H_

#include <string>
#include <vector>

#include "native/native.h"

struct Layout {
  NativeFormat format;
  const char *name;                 // as --format takes it
  const char *reads;                // the layers and fields it reads
  std::vector<const char *> rules;  // what it makes of them
};

// Every layout, kAuto first.
const std::vector<Layout> &layouts();

// The layout of `format`.
const Layout &layout_of(NativeFormat format);

#endif  // MARVOT_NATIVE_LAYOUTS_H_
