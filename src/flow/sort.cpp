// Ordering the flow table for the walks: a stable radix sort on the signed
// key, so that the records of a run keep the order of the file.
#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "flow.h"

namespace {

constexpr int kDigitBits = 11;
constexpr uint32_t kBuckets = 1u << kDigitBits;
constexpr int kPasses = 3;  // 11 + 11 + 10 bits

// Flipping the sign bit makes unsigned order equal signed order.
inline uint32_t sort_key(const FlowRecord &r, bool by_to) {
  return static_cast<uint32_t>(by_to ? r.to_id : r.from_id) ^ 0x80000000u;
}

inline uint32_t digit(uint32_t key, int pass) {
  return (key >> (pass * kDigitBits)) & (kBuckets - 1);
}

using Counts = std::array<uint32_t, kBuckets>;

// The counters of the bucket sorts live on the heap: a host may call from
// a thread with little stack.
struct BucketScratch {
  std::array<Counts, 2> counts;
  Counts next;
};

void scatter(const FlowRecord *from, size_t n, FlowRecord *to, bool by_to,
             int pass, Counts &next) {
  for (size_t i = 0; i < n; ++i) {
    to[next[digit(sort_key(from[i], by_to), pass)]++] = from[i];
  }
}

// Sorts the records of [lo, hi) of `data` by the two low digits, stably,
// with `scratch` as room of the same stretch; the result stays in `data`.
void sort_low_digits(FlowRecord *data, FlowRecord *scratch, size_t lo, size_t hi, bool by_to,
                     BucketScratch &work) {
  const size_t m = hi - lo;
  if (m < 2) return;
  std::array<Counts, 2> &counts = work.counts;
  counts[0].fill(0);
  counts[1].fill(0);
  for (size_t i = lo; i < hi; ++i) {
    const uint32_t key = sort_key(data[i], by_to);
    ++counts[0][digit(key, 0)];
    ++counts[1][digit(key, 1)];
  }
  FlowRecord *from = data + lo;
  FlowRecord *into = scratch + lo;
  for (int p = 0; p < 2; ++p) {
    Counts &next = work.next;
    uint32_t sum = 0;
    bool shared = false;
    for (uint32_t b = 0; b < kBuckets; ++b) {
      shared |= counts[static_cast<size_t>(p)][b] == m;
      next[b] = sum;
      sum += counts[static_cast<size_t>(p)][b];
    }
    if (shared) continue;
    scatter(from, m, into, by_to, p, next);
    std::swap(from, into);
  }
  if (from != data + lo) std::copy(from, from + m, data + lo);
}

// The records of `load` in ascending key order, load order within a run.
// With `consume`, `load` may serve as scratch room and is left empty.
std::vector<FlowRecord> ordered(std::vector<FlowRecord> &load, bool by_to,
                                bool consume) {
  const size_t n = load.size();
  std::vector<Counts> counts(kPasses);
  for (auto &c : counts) c.fill(0);
  for (const FlowRecord &r : load) {
    uint32_t key = sort_key(r, by_to);
    for (int p = 0; p < kPasses; ++p) ++counts[static_cast<size_t>(p)][digit(key, p)];
  }
  std::vector<int> passes;
  for (int p = 0; p < kPasses; ++p) {
    // A digit that all keys share orders nothing.
    bool shared = false;
    for (uint32_t c : counts[static_cast<size_t>(p)]) shared |= c == n;
    if (!shared) passes.push_back(p);
  }
  if (passes.empty()) return consume ? std::move(load) : load;

  // A large table whose keys differ in the top digit: one scatter by that
  // digit across memory, then each bucket, small enough for the cache, is
  // finished by the two low digits where it lies.
  if (n >= (size_t{1} << 16) && passes.back() == kPasses - 1) {
    std::vector<FlowRecord> out;
    reserve_large(out, n);
    out.resize(n);
    auto work = std::make_unique<BucketScratch>();
    Counts &next = work->next;
    std::vector<uint32_t> bounds(kBuckets + 1);
    uint32_t sum = 0;
    for (uint32_t b = 0; b < kBuckets; ++b) {
      next[b] = bounds[b] = sum;
      sum += counts[kPasses - 1][b];
    }
    bounds[kBuckets] = sum;
    scatter(load.data(), n, out.data(), by_to, kPasses - 1, next);
    std::vector<FlowRecord> spare;
    if (consume) {
      spare = std::move(load);
    } else {
      reserve_large(spare, n);
      spare.resize(n);
    }
    for (uint32_t b = 0; b < kBuckets; ++b)
      sort_low_digits(out.data(), spare.data(), bounds[b], bounds[b + 1], by_to, *work);
    if (consume) std::vector<FlowRecord>().swap(load);
    return out;
  }

  std::vector<Counts> next_room(1);
  Counts &next = next_room[0];
  std::vector<FlowRecord> out;
  reserve_large(out, n);
  out.resize(n);
  std::vector<FlowRecord> spare;
  const FlowRecord *from = load.data();
  std::vector<FlowRecord> *into = &out;
  for (size_t k = 0; k < passes.size(); ++k) {
    uint32_t sum = 0;
    for (uint32_t b = 0; b < kBuckets; ++b) {
      next[b] = sum;
      sum += counts[static_cast<size_t>(passes[k])][b];
    }
    if (k == 1) {
      if (consume) spare = std::move(load);
      else {
        reserve_large(spare, n);
        spare.resize(n);
      }
    }
    scatter(from, n, into->data(), by_to, passes[k], next);
    from = into->data();
    into = into == &out ? &spare : &out;
  }
  std::vector<FlowRecord> result = std::move(from == out.data() ? out : spare);
  if (consume) std::vector<FlowRecord>().swap(load);
  return result;
}

}  // namespace

void sort_flow_table(FlowTable &table, bool by_from, bool by_to,
                     bool keep_load_order) {
  if (by_from) {
    table.by_from.records = ordered(table.records, false, !by_to && !keep_load_order);
    build_run_index(table.by_from.runs, table.by_from.records, false);
  }
  if (by_to) {
    table.by_to.records = ordered(table.records, true, !keep_load_order);
    build_run_index(table.by_to.runs, table.by_to.records, true);
  }
  if ((by_from || by_to) && !keep_load_order) std::vector<FlowRecord>().swap(table.records);
}
