// The readers of each layout over GDAL, and what they share.
#ifndef MARVOT_NATIVE_READERS_H_
#define MARVOT_NATIVE_READERS_H_

#include <initializer_list>
#include <string>
#include <vector>

#include "native/gdal_layer.h"
#include "native/layouts.h"
#include "native/native.h"
#include "native/network_builder.h"
#include "native/rows.h"

// Where a read stands: the source, its dataset, what to report.
struct SourceRead {
  std::string path;
  const NativeOptions &options;
  NetworkBuilder &builder;
  NativeReport &report;
  std::string &error;
};

// The readers of each layout, given the opened dataset (and the layer that
// detection chose, when it chose one). Each returns false with the error set.
bool read_nhdplusv2(SourceRead &read, const Layer &flowlines);
bool read_plus_flow(SourceRead &read, void *dataset, const Layer &flow);
bool read_nhdplus_hr(SourceRead &read, void *dataset);
bool read_downstream_ids(SourceRead &read, void *dataset, const Layer &reaches);

// Finds the fields that a layout asks of a layer, and says which it used.
class FieldFinder {
 public:
  explicit FieldFinder(const Layer &layer) : layer_(layer) {}
  // The index of a field the layout needs; a missing one is remembered.
  int need(const char *name);
  // The index of the first of `names` the layer has; -1 when none.
  int may(std::initializer_list<const char *> names);
  // False, with `error` naming the missing fields and the layer's own,
  // when a needed field is missing.
  bool found_all(std::string &error) const;
  // "layer L: fields A, B", the fields found as the layer spells them.
  std::string used() const;
  // Tells GDAL to skip every other field and the geometry while reading:
  // a flowline's geometry costs far more to decode than its ids.
  void skip_the_rest() const;

 private:
  const Layer &layer_;
  std::vector<int> found_;
  std::vector<std::string> missing_;
};

// "layer L, feature N: " for errors about one cell.
std::string at_feature(const Layer &layer, int64_t number);

// The error of a cell that is not an exact integer or is null.
std::string cell_error(const Layer &layer, int64_t number, int field, Cell cell);

// Reads an integer cell that must be there; false with the error set.
bool need_integer(std::string &error, const Layer &layer, const Row &f, int64_t number, int field,
                  int64_t &value);

// An optional integer cell: an absent field (-1) and a null read as 0.
bool may_integer(std::string &error, const Layer &layer, const Row &f, int64_t number, int field,
                 int64_t &value);

// Reads a number cell that must be there (a length, an area).
bool need_number(std::string &error, const Layer &layer, const Row &f, int64_t number, int field,
                 double &value);

#endif  // MARVOT_NATIVE_READERS_H_
