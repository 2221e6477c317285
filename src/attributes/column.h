// A fixed array of plain values whose pages the passes touch first, on
// their threads: a vector would fill it on one thread before any pass
// runs, and at national scale those fills cost more than the passes. The
// attribute columns are handed out in it, for the same reason.
#ifndef MARVOT_ATTRIBUTES_COLUMN_H_
#define MARVOT_ATTRIBUTES_COLUMN_H_

#include <algorithm>
#include <cstddef>
#include <memory>

#include "platform/platform.h"

template <class T>
class Column {
 public:
  Column() = default;
  // n values, left unset. Throws std::bad_alloc.
  explicit Column(size_t n) : data_(uninitialized_array<T>(n)), size_(n) {}
  // n values, each `value`, set in slices on up to `workers` threads.
  Column(size_t n, T value, int workers) : Column(n) { fill(value, workers); }

  // Every value set to `value` on up to `workers` threads.
  void fill(T value, int workers) {
    constexpr size_t kSlice = size_t{1} << 16;
    run_parallel(workers, (size_ + kSlice - 1) / kSlice, [&](size_t k) {
      std::fill(data_.get() + k * kSlice, data_.get() + std::min(size_, (k + 1) * kSlice), value);
    });
  }
  T &operator[](size_t i) { return data_[i]; }
  const T &operator[](size_t i) const { return data_[i]; }
  T *data() { return data_.get(); }
  const T *data() const { return data_.get(); }
  T *begin() { return data_.get(); }
  T *end() { return data_.get() + size_; }
  const T *begin() const { return data_.get(); }
  const T *end() const { return data_.get() + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Lets the values go.
  void clear() { *this = Column(); }
  // The same values in the same order.
  bool operator==(const Column &o) const { return size_ == o.size_ && std::equal(begin(), end(), o.begin()); }

 private:
  std::unique_ptr<T[]> data_;
  size_t size_ = 0;
};

#endif  // MARVOT_ATTRIBUTES_COLUMN_H_
