// Gathers what a layout reads: the reaches of the source, the links in load
// order and the values of reaches; then counts and warns as the import
// report tells.
#ifndef MARVOT_NATIVE_NETWORK_BUILDER_H_
#define MARVOT_NATIVE_NETWORK_BUILDER_H_

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/bits.h"
#include "native/native.h"
#include "platform/platform.h"

// How many findings of one kind the report lists one by one before a count.
constexpr size_t kWarningsShown = 100;

// An array that grows by doubling and gives its block away whole, so that
// the records take the links as gathered, with no copy of millions.
template <class T>
class GrowingArray {
 public:
  size_t size() const { return size_; }
  T &operator[](size_t i) { return data_[i]; }
  const T &operator[](size_t i) const { return data_[i]; }
  const T *begin() const { return data_.get(); }
  const T *end() const { return data_.get() + size_; }
  void push_back(T value) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = value;
  }
  // Holds `n` elements: those added for the caller to set.
  void resize(size_t n) {
    if (n > capacity_) grow(n);
    size_ = n;
  }
  // Adds `n` elements for the caller to set; returns the first one's index.
  size_t extend(size_t n) {
    if (size_ + n > capacity_) grow(size_ + n);
    const size_t first = size_;
    size_ += n;
    return first;
  }
  // The block, left empty.
  std::unique_ptr<T[]> release() {
    size_ = capacity_ = 0;
    return std::move(data_);
  }

 private:
  void grow(size_t at_least) {
    const size_t capacity = std::max({at_least, 2 * capacity_, size_t{1024}});
    std::unique_ptr<T[]> block = uninitialized_array<T>(capacity);
    std::copy(begin(), end(), block.get());
    data_ = std::move(block);
    capacity_ = capacity;
  }
  std::unique_ptr<T[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

// The table of a builder's reaches, entered as they are set (network_builder.cpp).
struct EnteredReaches;

class NetworkBuilder {
 public:
  NetworkBuilder();
  ~NetworkBuilder();
  NetworkBuilder(const NetworkBuilder &) = delete;
  NetworkBuilder &operator=(const NetworkBuilder &) = delete;
  // A reach of the source's reach table, in its order.
  void add_reach(int64_t id) { reaches_.push_back(id); }
  // Holds `n` reaches (and as many lengths and areas, where the source has
  // them, as set_has_lengths and set_has_areas told): those added are set
  // in place by the set_ calls below, and threads may set distinct ones at
  // once.
  void resize_reaches(size_t n) {
    for (std::vector<ReachValue> *values : {&lengths_, &areas_})
      if (values == &lengths_ ? has_lengths_ : has_areas_) {
        reserve_large(*values, n);
        values->resize(n);
      }
    reaches_.resize(n);
  }
  void set_reach(size_t at, int64_t id) { reaches_[at] = id; }
  void set_length(size_t at, int64_t id, double km) { lengths_[at] = {id, km}; }
  void set_area(size_t at, int64_t id, double km2) { areas_[at] = {id, km2}; }
  // Makes the table of the reaches that finish looks links up in, for the
  // `n` reaches that resize_reaches(n) made room for, cleared on `workers`
  // threads: enter_reaches fills it while later reaches are still read.
  void make_reach_table(size_t n, int workers);
  // Drops that table (the reaches are not those it was made for): finish
  // makes its own from every reach.
  void drop_reach_table();
  // Enters reaches [begin, end), already set, into the table made by
  // make_reach_table. Threads may enter distinct ones at once.
  void enter_reaches(size_t begin, size_t end);
  // The reach at `at`, in the order added.
  int64_t reach(size_t at) const { return reaches_[at]; }
  // Starts loading reach(at), for a read soon after.
  void prefetch_reach(size_t at) const { prefetch(&reaches_[at]); }
  size_t reaches() const { return reaches_.size(); }
  // A link, in load order.
  void add_link(int64_t from, int64_t to, int32_t level, int32_t code);
  // Room for `n` more links, set by set_link (threads may set distinct
  // ones at once); returns the first one's index.
  size_t extend_links(size_t n);
  void set_link(size_t at, int64_t from, int64_t to, int32_t level, int32_t code) {
    from_[at] = from;
    to_[at] = to;
    level_[at] = level;
    code_[at] = code;
  }
  // Keeps each link's ends as rows of the reaches too, set by
  // set_link_rows for every link that extend_links makes room for after;
  // finish hands them over where no reach stands twice.
  void keep_link_rows() { keeps_rows_ = true; }
  bool keeps_link_rows() const { return keeps_rows_; }
  // The link at `at` runs from reach(from_row - 1) to reach(to_row - 1), 0 naming reach 0.
  void set_link_rows(size_t at, uint32_t from_row, uint32_t to_row) {
    from_row_[at] = from_row;
    to_row_[at] = to_row;
  }
  void add_length(int64_t id, double km) { lengths_.push_back({id, km}); }
  void add_area(int64_t id, double km2) { areas_.push_back({id, km2}); }
  void set_has_lengths() { has_lengths_ = true; }
  // The links added so far.
  size_t links() const { return from_.size(); }
  void set_has_areas() { has_areas_ = true; }
  // The reader vouches that both ends of every link not from 0 are reaches
  // of the source: finish then looks up only their from-reaches.
  void set_ends_are_reaches() { ends_are_reaches_ = true; }

  // Tells `hook`, in finish, once the records and values stand final.
  void tell_when_final(NativeTablesFinal *hook) { tables_final_ = hook; }

  // Moves everything into `network`: the records, the values (the first of
  // a reach given twice kept, with a warning), the counts and the warnings.
  void finish(NativeNetwork &network);

 private:
  GrowingArray<int64_t> reaches_;
  GrowingArray<int64_t> from_, to_;
  GrowingArray<int32_t> level_, code_;
  bool keeps_rows_ = false;
  NativeTablesFinal *tables_final_ = nullptr;
  GrowingArray<uint32_t> from_row_, to_row_;
  std::vector<ReachValue> lengths_, areas_;
  bool has_lengths_ = false, has_areas_ = false;
  bool ends_are_reaches_ = false;
  std::unique_ptr<EnteredReaches> entered_;
};

#endif  // MARVOT_NATIVE_NETWORK_BUILDER_H_
