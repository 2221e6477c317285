// A binary min-heap over a vector that the caller keeps, so that its room
// stays from one walk to the next. Internal to src/distance.
#ifndef MARVOT_DISTANCE_DISTANCE_HEAP_H_
#define MARVOT_DISTANCE_DISTANCE_HEAP_H_

#include <algorithm>
#include <vector>

#include "distance/distance.h"

// Entries compare by their `distance` field unless `Less` says otherwise.
struct ByDistance {
  template <class E>
  bool operator()(const E &a, const E &b) const { return a.distance < b.distance; }
};

template <class Entry, class Less = ByDistance>
class BasicMinHeap {
 public:
  explicit BasicMinHeap(std::vector<Entry> &items, Less less = Less()) : items_(items), less_(less) {}
  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }
  // The entries nearest the root: the first is the next to leave, and the
  // one after it is among the first three.
  const Entry &at(size_t i) const { return items_[i]; }
  void push(const Entry &e) {
    items_.push_back(e);
    std::push_heap(items_.begin(), items_.end(), greater());
  }
  Entry pop() {
    std::pop_heap(items_.begin(), items_.end(), greater());
    const Entry e = items_.back();
    items_.pop_back();
    return e;
  }

 private:
  auto greater() const {
    return [this](const Entry &a, const Entry &b) { return less_(b, a); };
  }
  std::vector<Entry> &items_;
  Less less_;
};

using MinHeap = BasicMinHeap<DistanceState::Entry>;

#endif  // MARVOT_DISTANCE_DISTANCE_HEAP_H_
