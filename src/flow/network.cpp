// Building the network from loaded records, and finding a reach by its id.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "base/bits.h"
#include "flow/link_runs.h"
#include "flow/numbering.h"
#include "flow/numbered_network.h"

namespace {

// Loaded links become a network in a fixed order: the network is reset and given its hash seed,
// the link ends are numbered in place, the runs are built from the numbered ends, and an index of
// ids comes last if one is still needed. The seed must stay as drawn, since the lookups hash with
// it again. Finding a reach uses whichever lookup the build left, or scans the ids when there is
// none.
constexpr size_t kChunk = size_t{1} << 16;

// The lookup of ids: open addressing over dense numbers, compared through
// net.ids, so a slot costs four bytes.
void build_index(Network &net, WorkerCrew &crew) {
  // The smallest power of two, from 16 up, with at least 1.5 places a slot: 1000 slots need 1500,
  // so 2048. At most two thirds fill, so a probe always meets a vacant place and ends.
  uint32_t bits = 4;
  while ((size_t{1} << bits) * 2 < static_cast<size_t>(net.slots) * 3) ++bits;
  const size_t size = size_t{1} << bits;
  net.index_shift = 64 - bits;
  net.index = uninitialized_array<uint32_t>(size);
  // Zero can mean vacant because number 0 is never entered: the first chunk starts at 1.
  std::memset(net.index.get(), 0, size * sizeof(uint32_t));
  const size_t mask = size - 1;
  const size_t chunks = (net.slots + kChunk - 1) / kChunk;
  run_parallel(crew, chunks, [&](size_t c) {
    const uint32_t hi = static_cast<uint32_t>(std::min<size_t>(net.slots, (c + 1) * kChunk));
    for (uint32_t d = std::max<uint32_t>(1, static_cast<uint32_t>(c * kChunk)); d < hi; ++d) {
      // The ids are distinct, so a taken place belongs to another id and the probe steps on
      // without comparing. Threads may race for places, but lookups compare ids, so the answers
      // don't depend on who wins.
      for (size_t s = static_cast<size_t>(hash_wide(net.ids[d], net.hash_seed) >> net.index_shift);; s = (s + 1) & mask) {
        uint32_t vacant = 0;
        if (std::atomic_ref<uint32_t>(net.index[s]).compare_exchange_strong(vacant, d, std::memory_order_relaxed))
          break;
      }
    }
  });
  net.has_index = true;
}

}  // namespace

void build_network(FlowRecords &records, int id_width, int workers, const NetworkParts &parts,
                   Network &net) {
  WorkerCrew crew(workers);
  build_network(records, id_width, crew, parts, net);
}

void start_network(const FlowRecords &records, int id_width, const WorkerCrew &crew, Network &net) {
  net = Network{};
  net.id_width = id_width;
  net.workers = crew.workers();
  net.hash_seed = draw_hash_seed();
  net.links = records.count;
}

void build_network(FlowRecords &records, int id_width, WorkerCrew &crew, const NetworkParts &parts,
                   Network &net) {
  start_network(records, id_width, crew, net);
  const auto begin = std::chrono::steady_clock::now();
  number_reaches(records, crew, parts.index, net);
  build_numbered_network(records, crew, parts,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), net);
}

void build_numbered_network(FlowRecords &records, WorkerCrew &crew, const NetworkParts &parts,
                            double number_seconds, Network &net) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point numbered = Clock::now();
  const size_t links = static_cast<size_t>(records.count);
  const RunInput down{records.from_id.get(), records.to_id.get(), records.branch_level.get(),
                      records.flow_code.get()};
  // The same links with their ends swapped.
  const RunInput up{records.to_id.get(), records.from_id.get(), records.branch_level.get(),
                    records.flow_code.get()};
  if (parts.down) build_link_runs(down, links, net.slots, crew, true, parts.mainstems, net.down);
  if (parts.up) build_link_runs(up, links, net.slots, crew, false, parts.mainstems, net.up);
  // The heads come once the records are gone: the two never take room at once.
  records = FlowRecords{};
  if (parts.down) build_run_heads(net.slots, crew, net.down);
  if (parts.up) build_run_heads(net.slots, crew, net.up);
  const Clock::time_point built = Clock::now();
  // A narrow numbering may have left its own table in id_words, which then serves as the lookup.
  if (parts.index && net.id_words == nullptr) build_index(net, crew);
  if (parts.times != nullptr) {
    parts.times->number = number_seconds;
    parts.times->runs = std::chrono::duration<double>(built - numbered).count();
    parts.times->index = std::chrono::duration<double>(Clock::now() - built).count();
  }
}

Reach find_reach(const Network &net, int64_t id) {
  // Reach 0 is in neither table, so it is answered here, even when no link names it.
  if (id == 0) return 0;
  if (net.id_words != nullptr) return find_narrow_reach(net, id);
  if (net.has_index) {
    // Recovers the table's size from the shift: 53 gives 2048 places.
    const size_t mask = (size_t{1} << (64 - net.index_shift)) - 1;
    for (size_t s = static_cast<size_t>(hash_wide(id, net.hash_seed) >> net.index_shift);; s = (s + 1) & mask) {
      const uint32_t d = net.index[s];
      if (d == 0) return kNoReach;
      if (net.ids[d] == id) return d;
    }
  }
  for (uint32_t d = 1; d < net.slots; ++d)
    if (net.ids[d] == id) return d;
  return kNoReach;
}
