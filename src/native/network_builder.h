// Gathers what a layout reads: the reaches of the source, the links in load
// order and the values of reaches; then counts and warns as the import
// report tells.
#ifndef MARVOT_NATIVE_NETWORK_BUILDER_H_
#define MARVOT_NATIVE_NETWORK_BUILDER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "native/native.h"

// How many findings of one kind the report lists one by one before a count.
constexpr size_t kWarningsShown = 100;

class NetworkBuilder {
 public:
  // A reach of the source's reach table, in its order.
  void add_reach(int64_t id) { reaches_.push_back(id); }
  // Room for `reaches` reaches and their values, as the source counts them.
  void reserve(size_t reaches, size_t lengths, size_t areas) {
    reaches_.reserve(reaches);
    lengths_.reserve(lengths);
    areas_.reserve(areas);
  }
  // A link, in load order.
  void add_link(int64_t from, int64_t to, int32_t level, int32_t code);
  void add_length(int64_t id, double km) { lengths_.push_back({id, km}); }
  void add_area(int64_t id, double km2) { areas_.push_back({id, km2}); }
  void set_has_lengths() { has_lengths_ = true; }
  // The links added so far.
  size_t links() const { return from_.size(); }
  void set_has_areas() { has_areas_ = true; }

  // Moves everything into `network`: the records, the values (the first of
  // a reach given twice kept, with a warning), the counts and the warnings.
  void finish(NativeNetwork &network);

 private:
  std::vector<int64_t> reaches_, from_, to_;
  std::vector<int32_t> level_, code_;
  std::vector<ReachValue> lengths_, areas_;
  bool has_lengths_ = false, has_areas_ = false;
};

#endif  // MARVOT_NATIVE_NETWORK_BUILDER_H_
