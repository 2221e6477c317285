// Numbering the reaches of links whose ends a reader numbered already, by
// the rows of its table of reaches: the same dense numbers as
// number_reaches gives (each id in the order of its first appearance, from
// before to), found with no table of ids. A row's first appearance is the
// least position that names it; a position that is some row's first is
// marked, and the marks' ranks are the dense numbers.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "base/bits.h"
#include "flow/flow.h"
#include "flow/numbered_network.h"
#include "flow/numbering.h"

namespace {

constexpr size_t kChunk = size_t{1} << 16;
constexpr uint32_t kNotNamed = 0xFFFFFFFFu;

size_t chunks_of(size_t n) { return (n + kChunk - 1) / kChunk; }

// Lowers `at` to `position` where that is less.
void lower_to(uint32_t &at, uint32_t position) {
  std::atomic_ref<uint32_t> first(at);
  uint32_t seen = first.load(std::memory_order_relaxed);
  while (position < seen && !first.compare_exchange_weak(seen, position, std::memory_order_relaxed)) {
  }
}

}  // namespace

void build_network_from_rows(FlowRecords &records, const RowLinks &rows, int id_width,
                             WorkerCrew &crew, const NetworkParts &parts, Network &net) {
  start_network(records, id_width, crew, net);
  const auto begin = std::chrono::steady_clock::now();
  const size_t n = static_cast<size_t>(records.count);

  // Each row's first position: 2i for link i's from-end, 2i + 1 for its to-end.
  std::unique_ptr<uint32_t[]> first = uninitialized_array<uint32_t>(rows.rows);
  run_parallel(crew, chunks_of(rows.rows), [&](size_t c) {
    const size_t lo = c * kChunk, hi = std::min(rows.rows, lo + kChunk);
    std::fill(first.get() + lo, first.get() + hi, kNotNamed);
  });
  std::atomic<bool> names_zero{false};
  run_parallel(crew, chunks_of(n), [&](size_t c) {
    const size_t lo = c * kChunk, hi = std::min(n, lo + kChunk);
    bool zero = false;
    for (size_t i = lo; i < hi; ++i) {
      const uint32_t from = rows.from_row[i], to = rows.to_row[i];
      if (from != 0) lower_to(first[from - 1], static_cast<uint32_t>(2 * i));
      else zero = true;
      if (to != 0) lower_to(first[to - 1], static_cast<uint32_t>(2 * i + 1));
      else zero = true;
    }
    if (zero) names_zero.store(true, std::memory_order_relaxed);
  });

  // The first positions marked, and ranked.
  FirstRanks ranks(n);
  run_parallel(crew, chunks_of(rows.rows), [&](size_t c) {
    const size_t lo = c * kChunk, hi = std::min(rows.rows, lo + kChunk);
    for (size_t r = lo; r < hi; ++r)
      if (const uint32_t p = first[r]; p != kNotNamed) ranks.mark(p);
  });
  const uint32_t total = ranks.count();

  // Each named row's dense number, written over its first position.
  net.slots = total + 1;
  net.ids = uninitialized_array<int64_t>(net.slots + 1);
  net.ids[0] = 0;
  net.ids[net.slots] = 0;
  run_parallel(crew, chunks_of(rows.rows), [&](size_t c) {
    const size_t lo = c * kChunk, hi = std::min(rows.rows, lo + kChunk);
    for (size_t r = lo; r < hi; ++r) {
      if (first[r] == kNotNamed) continue;
      const uint32_t dense = ranks.rank(first[r]) + 1;
      first[r] = dense;
      net.ids[dense] = rows.ids[r];
    }
  });
  ranks.bits.reset();
  ranks.before.reset();
  run_parallel(crew, chunks_of(n), [&](size_t c) {
    const size_t lo = c * kChunk, hi = std::min(n, lo + kChunk);
    for (size_t i = lo; i < hi; ++i) {
      const uint32_t from = rows.from_row[i], to = rows.to_row[i];
      records.from_id[i] = from == 0 ? 0 : first[from - 1];
      records.to_id[i] = to == 0 ? 0 : first[to - 1];
    }
  });
  net.reaches = total + (names_zero.load() ? 1 : 0);
  first.reset();
  build_numbered_network(records, crew, parts,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), net);
}
