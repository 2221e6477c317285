// The statuses in one table, each with its name and its text, and the
// version.
#include <cstddef>

#include "marvot.h"

namespace {

// Turns a status number into its fixed name or text for callers of the C interface. Both lookups
// go through row_of, which uses the number as an index into one constant table, and a compile-time
// check keeps that index valid. An unknown number gets a fallback string, so neither lookup
// returns null.
struct StatusRow {
  // Read only by the compile-time order check; the lookups go by the row's position.
  marvot_status status;
  const char *name;
  const char *text;
};

// In the order of the values, so that a status is its own row's index.
constexpr StatusRow kStatuses[] = {
    {MARVOT_OK, "MARVOT_OK", "success"},
    {MARVOT_INVALID_ARGUMENT, "MARVOT_INVALID_ARGUMENT",
     "invalid argument: a null pointer, an id width other than 32 or 64, a negative thread count, "
     "unknown walk bits or unknown lengths flags"},
    {MARVOT_TABLE_MISSING, "MARVOT_TABLE_MISSING", "the flow table does not exist"},
    {MARVOT_TABLE_IS_DIRECTORY, "MARVOT_TABLE_IS_DIRECTORY", "the flow table is a directory"},
    {MARVOT_TABLE_NOT_OPENED, "MARVOT_TABLE_NOT_OPENED", "the flow table cannot be opened"},
    {MARVOT_TABLE_READ_FAILED, "MARVOT_TABLE_READ_FAILED", "the flow table could not be read in full"},
    {MARVOT_TABLE_EMPTY, "MARVOT_TABLE_EMPTY", "the flow table holds no record"},
    {MARVOT_OUT_OF_MEMORY, "MARVOT_OUT_OF_MEMORY", "out of memory"},
    {MARVOT_INTERNAL_ERROR, "MARVOT_INTERNAL_ERROR", "internal error"},
    {MARVOT_LENGTHS_INVALID, "MARVOT_LENGTHS_INVALID", "the lengths table has an error"},
    {MARVOT_CANCELLED, "MARVOT_CANCELLED", "the call was cancelled"},
    {MARVOT_LIMIT_NAN, "MARVOT_LIMIT_NAN", "the distance limit is NaN"},
    {MARVOT_DIRECTION_INVALID, "MARVOT_DIRECTION_INVALID",
     "the direction is neither MARVOT_UPSTREAM (1) nor MARVOT_DOWNSTREAM (2)"},
    {MARVOT_K_ZERO, "MARVOT_K_ZERO", "k is 0: ask for at least one nearest target"},
    {MARVOT_LENGTHS_OTHER_NETWORK, "MARVOT_LENGTHS_OTHER_NETWORK",
     "the lengths were read for another network"},
    {MARVOT_COUNT_TOO_LARGE, "MARVOT_COUNT_TOO_LARGE",
     "a count of starts or targets too large for any storage"},
    {MARVOT_ID_OUTSIDE_WIDTH, "MARVOT_ID_OUTSIDE_WIDTH",
     "an id outside the network's width: a network of id width 32 holds ids from -2147483648 to "
     "2147483647"},
    {MARVOT_SOURCE_UNAVAILABLE, "MARVOT_SOURCE_UNAVAILABLE",
     "built without GDAL: this library reads no native source"},
    {MARVOT_SOURCE_INVALID, "MARVOT_SOURCE_INVALID",
     "the source cannot be read as a network"},
    {MARVOT_AREAS_INVALID, "MARVOT_AREAS_INVALID", "the areas table has an error"},
    {MARVOT_AREAS_OTHER_NETWORK, "MARVOT_AREAS_OTHER_NETWORK", "the areas were read for another network"},
    {MARVOT_ATTRIBUTE_INPUTS_INVALID, "MARVOT_ATTRIBUTE_INPUTS_INVALID", "the attribute inputs have an error"},
    {MARVOT_ATTRIBUTE_INPUTS_OTHER_NETWORK, "MARVOT_ATTRIBUTE_INPUTS_OTHER_NETWORK",
     "the attribute inputs were made for another network"},
};

// Taken from the table itself, so a new row moves the upper bound of row_of with it. It is an int
// to compare with a status without mixing signs.
constexpr int kStatusCount = static_cast<int>(sizeof kStatuses / sizeof kStatuses[0]);

// True when row 0 holds value 0, row 1 value 1 and so on, which rules out gaps, duplicates and
// swapped rows.
constexpr bool rows_in_order() {
  for (int s = 0; s < kStatusCount; ++s)
    if (static_cast<int>(kStatuses[s].status) != s) return false;
  return true;
}
// Without this, a row put in the wrong place would still compile and give callers another status's
// text.
static_assert(rows_in_order(), "every status has its row, at its value");

// Null for a number outside the table: with 23 rows, 22 gives the last row, while 23 and -1 give
// null. Both bounds are tested before the index is used.
const StatusRow *row_of(int status) {
  return status >= 0 && status < kStatusCount ? &kStatuses[status] : nullptr;
}

}  // namespace

extern "C" {

// Takes a plain int, so a number that is no status can be passed too. The string is a literal: it
// lasts as long as the library is loaded, and the caller must not free it.
const char *marvot_status_text(int status) {
  const StatusRow *row = row_of(status);
  return row != nullptr ? row->text : "unknown status";
}

// The fallback is spelled like a status name but has no row in the table.
const char *marvot_status_name(int status) {
  const StatusRow *row = row_of(status);
  return row != nullptr ? row->name : "MARVOT_UNKNOWN_STATUS";
}

const char *marvot_version(void) { return MARVOT_VERSION; }

}  // extern "C"
