// Opening a network for programs: the one loader and the one network of
// every caller, built with both runs and the lookup of ids for many starts.
#include <filesystem>
#include <new>
#include <system_error>

#include "api/program_network.h"

namespace {

// Why a table that the loader could not open was not opened.
marvot_status not_opened_status(const char *path) {
  std::error_code error;
  const std::filesystem::file_status st = std::filesystem::status(path, error);
  if (st.type() == std::filesystem::file_type::not_found) return MARVOT_TABLE_MISSING;
  if (st.type() == std::filesystem::file_type::directory) return MARVOT_TABLE_IS_DIRECTORY;
  return MARVOT_TABLE_NOT_OPENED;
}

}  // namespace

marvot_network::~marvot_network() {
  for (std::atomic<WalkState *> &slot : spare) delete slot.load();
  for (std::atomic<DistanceState *> &slot : distance_spare) delete slot.load();
}

namespace {
enum PartState : int { kPartUnbuilt = 0, kPartBuilding = 1, kPartBuilt = 2 };
}  // namespace

// One walk builds a part and the others go on without it meanwhile, so
// that no thread waits on another, and no lock is needed (std::call_once
// would also leave the next one waiting for ever after a build that ran out
// of storage).
template <class Part, class Build>
const Part *built_once(std::atomic<int> &state_of, Part &part, Build &&build) {
  int state = state_of.load(std::memory_order_acquire);
  if (state == kPartBuilt) return &part;
  if (state != kPartUnbuilt ||
      !state_of.compare_exchange_strong(state, kPartBuilding, std::memory_order_acquire))
    return nullptr;
  try {
    build(part);
  } catch (...) {
    state_of.store(kPartUnbuilt, std::memory_order_release);
    throw;
  }
  state_of.store(kPartBuilt, std::memory_order_release);
  return &part;
}

const ChainLayout *upstream_chains(marvot_network &network) {
  return built_once(network.chains_state, network.chains, [&](ChainLayout &chains) {
    build_chain_layout(network.net, network.threads, chains);
  });
}

const ArrivalBits *arrival_bits(marvot_network &network) {
  return built_once(network.arrivals_state, network.arrivals, [&](ArrivalBits &bits) {
    build_arrival_bits(network.net, network.threads, bits);
  });
}

WalkState *borrow_state(marvot_network &network) { return borrow_spare(network.spare); }

void return_state(marvot_network &network, WalkState *state) { return_spare(network.spare, state); }

marvot_status chosen_options(const marvot_options *options, marvot_options &chosen) {
  chosen = marvot_options{};
  if (options != nullptr) chosen = *options;
  if (chosen.id_width == 0) chosen.id_width = 64;
  if (chosen.id_width != 32 && chosen.id_width != 64) return MARVOT_INVALID_ARGUMENT;
  if (chosen.threads < 0) return MARVOT_INVALID_ARGUMENT;
  return MARVOT_OK;
}

marvot_status open_records(FlowRecords &records, const marvot_options &chosen,
                           std::unique_ptr<marvot_network> &opened, WorkerCrew *crew) {
  if (records.count == 0) return MARVOT_TABLE_EMPTY;
  opened.reset(new marvot_network);
  // Chosen once: the environment is not read again for this network.
  opened->threads = workers_for(chosen.threads);
  NetworkParts parts;
  parts.down = parts.up = parts.index = true;
  if (crew != nullptr)
    build_network(records, chosen.id_width, *crew, parts, opened->net);
  else
    build_network(records, chosen.id_width, opened->threads, parts, opened->net);
  return MARVOT_OK;
}

marvot_status open_network(const char *path, const char *text, size_t size,
                           const marvot_options *options, marvot_network **network) {
  marvot_options chosen;
  if (const marvot_status bad = chosen_options(options, chosen)) return bad;

  LoadOptions load;
  load.id_width = chosen.id_width;
  load.workers = workers_for(chosen.threads);
  load.keep_skipped_lines = true;
  // One crew from the read to the runs, as a call's load keeps.
  WorkerCrew crew(load.workers);
  load.crew = &crew;
  FlowRecords records;
  LoadStats stats;
  if (path != nullptr) {
    const LoadStatus status = load_flow_records(path, load, records, stats);
    if (status == LoadStatus::kNotOpened) return not_opened_status(path);
    if (status == LoadStatus::kReadFailed) return MARVOT_TABLE_READ_FAILED;
  } else {
    parse_flow_text(text, size, load, records, stats);
  }
  std::unique_ptr<marvot_network> opened;
  if (const marvot_status empty = open_records(records, chosen, opened, &crew)) return empty;
  opened->skipped = stats.skipped;
  opened->skipped_lines = std::move(stats.skipped_lines);
  *network = opened.release();
  return MARVOT_OK;
}
