// Columns per reach from values that a caller holds keyed by reach id (a
// field of a source, arrays handed to the program interface), read by the
// rules of the tables of columns: a reach may be missing, ids the network
// lacks are counted, a reach stands once.
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "attributes/attributes.h"

bool add_keyed_column(const Network &net, const std::string &name, const int64_t *ids, size_t count,
                      const double *numbers, const std::string_view *texts, ReachColumns &columns) {
  columns.error.clear();
  if (name.empty()) {
    columns.error = "a column has no name";
    return false;
  }
  for (const std::string &known : columns.names)
    if (known == name) {
      columns.error = "column " + name + " stands twice";
      return false;
    }
  std::vector<double> number;
  std::vector<uint32_t> text;
  if (texts != nullptr) text.assign(net.slots, 0);
  else number.assign(net.slots, NAN);
  // The place (from 1) each reach was given at, to name both places of a repeat.
  std::vector<size_t> place(net.slots, 0);
  std::unordered_map<std::string_view, uint32_t> numbered;
  int64_t unknown = 0, first_id = 0, first_place = 0;
  for (size_t i = 0; i < count; ++i) {
    const int64_t as_read = network_id(net, ids[i]);
    const Reach r = as_read == 0 ? kNoReach : find_reach(net, as_read);
    if (r == kNoReach || r == 0) {
      if (unknown++ == 0) first_id = as_read, first_place = static_cast<int64_t>(i + 1);
      continue;
    }
    if (place[r] != 0) {
      columns.error = "rows " + std::to_string(place[r]) + " and " + std::to_string(i + 1) + ": reach " +
                      std::to_string(as_read) + " stands twice";
      return false;
    }
    place[r] = i + 1;
    if (texts == nullptr) {
      number[r] = numbers[i] + 0.0;  // NaN stays missing; -0 is 0
      continue;
    }
    if (texts[i].empty()) continue;
    text[r] = numbered.emplace(texts[i], static_cast<uint32_t>(numbered.size() + 1)).first->second;
  }
  if (unknown > 0 && columns.unknown_ids == 0)
    columns.first_unknown_id = first_id, columns.first_unknown_line = first_place;
  columns.unknown_ids += unknown;
  columns.names.push_back(name);
  if (texts != nullptr) columns.text.push_back(std::move(text));
  else columns.number.push_back(std::move(number));
  return true;
}
