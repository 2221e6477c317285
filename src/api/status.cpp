// The texts of the statuses, in one table, and the version.
#include <cstddef>

#include "marvot.h"

namespace {

const char *const kStatusTexts[] = {
    "success",
    ("invalid argument: a null pointer, an id width other than 32 or 64, a negative thread count "
     "or unknown walk bits"),
    "the flow table does not exist",
    "the flow table is a directory",
    "the flow table cannot be opened",
    "the flow table could not be read in full",
    "the flow table holds no record",
    "out of memory",
    "internal error",
    "the lengths table has an error",
};

constexpr int kStatusCount = static_cast<int>(sizeof kStatusTexts / sizeof kStatusTexts[0]);
static_assert(kStatusCount == MARVOT_LENGTHS_INVALID + 1, "a text for every status");

}  // namespace

extern "C" {

const char *marvot_status_text(int status) {
  if (status < 0 || status >= kStatusCount) return "unknown status";
  return kStatusTexts[status];
}

const char *marvot_version(void) { return MARVOT_VERSION; }

}  // extern "C"
