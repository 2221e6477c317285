// Ordering the flow table for the walks: a stable radix sort on the signed
// key, so that the records of a run keep the order of the file.
#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "flow/flow.h"

namespace {

constexpr int kDigitBits = 11;
constexpr uint32_t kBuckets = 1u << kDigitBits;
constexpr int kDigits = 6;  // five of 11 bits and one of 9: a 64-bit key

// Flipping the sign bit makes unsigned order equal signed order.
inline uint64_t sort_key(const FlowRecord &r, bool by_to) {
  return static_cast<uint64_t>(by_to ? r.to_id : r.from_id) ^ (uint64_t{1} << 63);
}

inline uint32_t digit(uint64_t key, int pass) {
  return static_cast<uint32_t>(key >> (pass * kDigitBits)) & (kBuckets - 1);
}

using Counts = std::array<uint32_t, kBuckets>;

// The digits, lowest first, in which some keys of [from, from + n) differ:
// a digit that all keys share orders nothing. Ids of 32 bits, or of one
// stretch of a 64-bit range, leave most of the six alike.
struct Passes {
  std::array<int, kDigits> digit{};
  int count = 0;
};

Passes varying_digits(const FlowRecord *from, size_t n, bool by_to) {
  uint64_t all = ~uint64_t{0};
  uint64_t any = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t key = sort_key(from[i], by_to);
    all &= key;
    any |= key;
  }
  Passes passes;
  for (int p = 0; p < kDigits; ++p)
    if (digit(all ^ any, p) != 0) passes.digit[static_cast<size_t>(passes.count++)] = p;
  return passes;
}

// The counters of the bucket sorts live on the heap: a host may call from
// a thread with little stack.
struct BucketScratch {
  std::array<Counts, kDigits> counts;
  Counts next;
};

void scatter(const FlowRecord *from, size_t n, FlowRecord *to, bool by_to,
             int pass, Counts &next) {
  for (size_t i = 0; i < n; ++i) {
    to[next[digit(sort_key(from[i], by_to), pass)]++] = from[i];
  }
}

// Counts the digits of `passes` over [from, from + n).
void count_digits(const FlowRecord *from, size_t n, bool by_to, const Passes &passes,
                  BucketScratch &work) {
  for (int p = 0; p < passes.count; ++p) work.counts[static_cast<size_t>(p)].fill(0);
  for (size_t i = 0; i < n; ++i) {
    const uint64_t key = sort_key(from[i], by_to);
    for (int p = 0; p < passes.count; ++p)
      ++work.counts[static_cast<size_t>(p)][digit(key, passes.digit[static_cast<size_t>(p)])];
  }
}

// Sets work.next to the starts of the buckets of counts[p]; false when one
// bucket holds all `n`, so that the pass orders nothing.
bool bucket_starts(BucketScratch &work, int p, size_t n) {
  uint32_t sum = 0;
  bool shared = false;
  for (uint32_t b = 0; b < kBuckets; ++b) {
    shared |= work.counts[static_cast<size_t>(p)][b] == n;
    work.next[b] = sum;
    sum += work.counts[static_cast<size_t>(p)][b];
  }
  return !shared;
}

// Sorts [lo, hi) of `data` by the first `count` digits of `passes`, lowest
// first, stably, with `scratch` as room of the same stretch; the result
// stays in `data`.
void sort_low_digits(FlowRecord *data, FlowRecord *scratch, size_t lo, size_t hi, bool by_to,
                     const Passes &passes, BucketScratch &work) {
  const size_t m = hi - lo;
  if (m < 2) return;
  count_digits(data + lo, m, by_to, passes, work);
  FlowRecord *from = data + lo;
  FlowRecord *into = scratch + lo;
  for (int p = 0; p < passes.count; ++p) {
    if (!bucket_starts(work, p, m)) continue;
    scatter(from, m, into, by_to, passes.digit[static_cast<size_t>(p)], work.next);
    std::swap(from, into);
  }
  if (from != data + lo) std::copy(from, from + m, data + lo);
}

// Room of `n` records: `load` itself when it may be consumed.
std::vector<FlowRecord> spare_room(std::vector<FlowRecord> &load, size_t n, bool consume) {
  if (consume) return std::move(load);
  std::vector<FlowRecord> spare;
  reserve_large(spare, n);
  spare.resize(n);
  return spare;
}

// The records of `load` in ascending key order, load order within a run.
// With `consume`, `load` may serve as scratch room and is left empty.
std::vector<FlowRecord> ordered(std::vector<FlowRecord> &load, bool by_to,
                                bool consume) {
  const size_t n = load.size();
  Passes passes = varying_digits(load.data(), n, by_to);
  if (passes.count == 0) return consume ? std::move(load) : load;

  auto work = std::make_unique<BucketScratch>();
  std::vector<FlowRecord> out;
  reserve_large(out, n);
  out.resize(n);
  // A large table whose keys differ in three digits or more: one scatter by
  // the highest across memory, then each bucket, small enough for the
  // cache, is finished by the lower digits where it lies.
  if (n >= (size_t{1} << 16) && passes.count >= 3) {
    const int top = passes.digit[static_cast<size_t>(--passes.count)];
    Passes highest;
    highest.digit[0] = top;
    highest.count = 1;
    count_digits(load.data(), n, by_to, highest, *work);
    std::vector<uint32_t> bounds(kBuckets + 1);
    bucket_starts(*work, 0, n);
    std::copy(work->next.begin(), work->next.end(), bounds.begin());
    bounds[kBuckets] = static_cast<uint32_t>(n);
    scatter(load.data(), n, out.data(), by_to, top, work->next);
    std::vector<FlowRecord> spare = spare_room(load, n, consume);
    for (uint32_t b = 0; b < kBuckets; ++b)
      sort_low_digits(out.data(), spare.data(), bounds[b], bounds[b + 1], by_to, passes, *work);
    if (consume) std::vector<FlowRecord>().swap(load);
    return out;
  }

  count_digits(load.data(), n, by_to, passes, *work);
  std::vector<FlowRecord> spare;
  const FlowRecord *from = load.data();
  std::vector<FlowRecord> *into = &out;
  for (int k = 0; k < passes.count; ++k) {
    bucket_starts(*work, k, n);
    if (k == 1) spare = spare_room(load, n, consume);
    scatter(from, n, into->data(), by_to, passes.digit[static_cast<size_t>(k)], work->next);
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
