// The fields a layout asks of a layer, and the texts of errors about one cell.
#include <algorithm>

#include "native/readers.h"

// Resolves field names to indexes for a layout, then reads cells by those indexes and words the
// errors. A FieldFinder gathers what need and may find, and need also notes what is missing, so
// found_all can report every missing name in one message. The indexes from need are fit for use
// only once found_all has returned true. skip_the_rest comes after the last need or may, because
// it tells the driver to leave out each field not found by then.
std::string at_feature(const Layer &layer, int64_t number) {
  return "layer " + layer.name + ", feature " + std::to_string(number) + ": ";
}

// Meant for a cell that failed to read: whatever is not kNull is worded as not an exact integer.
std::string cell_error(const Layer &layer, int64_t number, int field, Cell cell) {
  return at_feature(layer, number) + layer.field_name(field) +
         (cell == Cell::kNull ? " is null" : " is not an exact integer");
}

// Returns -1 for a missing field rather than stopping, so that later calls can add their own
// missing names.
int FieldFinder::need(const char *name) {
  const int index = layer_.field(name);
  if (index < 0)
    missing_.push_back(name);
  else
    found_.push_back(index);
  return index;
}

// The first name the layer has wins, so the order of `names` is a preference. A miss returns -1
// and is not an error for found_all.
int FieldFinder::may(std::initializer_list<const char *> names) {
  for (const char *name : names) {
    const int index = layer_.field(name);
    if (index >= 0) {
      found_.push_back(index);
      return index;
    }
  }
  return -1;
}

bool FieldFinder::found_all(std::string &error) const {
  if (missing_.empty()) return true;
  error = "layer " + layer_.name + " has no field ";
  for (size_t i = 0; i < missing_.size(); ++i) error += (i > 0 ? ", " : "") + missing_[i];
  error += " (its fields: ";
  OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer_.handle);
  const int count = OGR_FD_GetFieldCount(definition);
  for (int i = 0; i < count; ++i) error += (i > 0 ? ", " : "") + layer_.field_name(i);
  error += count == 0 ? "none)" : ")";
  return false;
}

std::string FieldFinder::used() const {
  std::string text = "layer " + layer_.name + ": fields ";
  for (size_t i = 0; i < found_.size(); ++i)
    text += (i > 0 ? ", " : "") + layer_.field_name(found_[i]);
  return text;
}

// Reads an integer cell that must be there.
bool need_integer(std::string &error, const Layer &layer, const Row &f, int64_t number, int field,
                  int64_t &value) {
  const Cell cell = read_integer(f, field, value);
  if (cell == Cell::kValue) return true;
  error = cell_error(layer, number, field, cell);
  return false;
}

// An optional integer: absent fields and nulls read as 0.
bool may_integer(std::string &error, const Layer &layer, const Row &f, int64_t number, int field,
                 int64_t &value) {
  value = 0;
  // A negative index is what may returns for a field the layer lacks.
  if (field < 0) return true;
  const Cell cell = read_integer(f, field, value);
  if (cell == Cell::kNull) value = 0;
  if (cell != Cell::kNotInteger) return true;
  error = cell_error(layer, number, field, cell);
  return false;
}

// Unlike may_integer, this has no default: a null fails the read just as text that is no number
// does.
bool need_number(std::string &error, const Layer &layer, const Row &f, int64_t number, int field,
                 double &value) {
  const Cell cell = read_number(f, field, value);
  if (cell == Cell::kValue) return true;
  error = at_feature(layer, number) + layer.field_name(field) +
               (cell == Cell::kNull ? " is null" : " is not a number");
  return false;
}

void FieldFinder::skip_the_rest() const {
  // OGR's special names for the geometry and the style, which are not among the layer's fields and
  // so are listed by hand.
  std::vector<std::string> names = {"OGR_GEOMETRY", "OGR_STYLE"};
  OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer_.handle);
  const int count = OGR_FD_GetFieldCount(definition);
  for (int i = 0; i < count; ++i)
    if (std::find(found_.begin(), found_.end(), i) == found_.end())
      names.push_back(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, i)));
  std::vector<const char *> list;
  // The pointers are taken only once `names` is complete, since a later push_back could move the
  // strings they point into. OGR finds the end of the list by the null pointer.
  for (const std::string &name : names) list.push_back(name.c_str());
  list.push_back(nullptr);
  // A driver that cannot skip fields reads them all: slower, not wrong.
  OGR_L_SetIgnoredFields(layer_.handle, list.data());
}
