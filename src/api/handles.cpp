// The exported functions: each checks its pointers and catches here, so
// that nothing thrown inside ever reaches a program.
#include <new>

#include "api/program_network.h"

namespace {

// marvot_interrupt runs in signal handlers: its counter must need no lock.
static_assert(std::atomic<uint32_t>::is_always_lock_free, "an interrupt takes no lock");

// The program library's walk bits are the walks' own.
static_assert(MARVOT_N01 == kWalks[0].bit && MARVOT_N02 == kWalks[1].bit &&
                  MARVOT_N03 == kWalks[2].bit && MARVOT_N04 == kWalks[3].bit,
              "marvot.h's walk bits are those of the table of walks");

// Navigates every start into `result`, on one borrowed state.
void navigate_all(const marvot_network &network, const int64_t *starts, size_t count,
                  uint32_t walks, marvot_result &result) {
  // Borrowing a state and building the chains change the network behind its const handle.
  marvot_network &shared = const_cast<marvot_network &>(network);
  WalkState *state = borrow_state(shared);
  // Returns the state also when a cancelled walk throws out of the loop.
  struct Returner {
    marvot_network &network;
    WalkState *state;
    ~Returner() { return_state(network, state); }
  } returner{shared, state};
  // One watch for the whole batch: an interrupt during any start ends all of it.
  const CancelWatch cancel = watch_of(network);
  // Laid out only when MARVOT_N03 is asked for and there is a start, since the first use pays for
  // the build. Null while another thread lays them out.
  const ChainLayout *chains = (walks & kWalks[2].bit) != 0 && count > 0 ? upstream_chains(shared) : nullptr;
  result.offsets.reserve(count + 1);
  result.errors.reserve(count);
  // The leading 0 lets start k own the ids from offsets[k] up to offsets[k + 1]: starts with 3, 0
  // and 2 ids give 0, 3, 3, 5.
  result.offsets.push_back(0);
  for (size_t k = 0; k < count; ++k) {
    // Between starts too: a batch of many short walks stops as soon.
    stop_if_cancelled(cancel);
    WalkOutput out;
    // All starts collect into the same vector, and the offsets alone tell them apart.
    out.collected = &result.ids;
    out.cancel = cancel;
    out.chains = chains;
    // Ids are not refused for their width here, as the distance calls do; network_id converts
    // them.
    const int64_t start = network_id(network.net, starts[k]);
    navigate(network.net, *state, walks, start, out);
    result.offsets.push_back(static_cast<int64_t>(result.ids.size()));
    // Pushed for every start, even without errors, so that the index stays that of the start.
    result.errors.push_back(out.navigation_errors);
  }
}

marvot_status navigate_into(const marvot_network *network, const int64_t *starts, size_t count,
                            uint32_t walks, marvot_result **result) {
  if (result == nullptr) return MARVOT_INVALID_ARGUMENT;
  *result = nullptr;
  if (network == nullptr || (starts == nullptr && count > 0)) return MARVOT_INVALID_ARGUMENT;
  // Unknown walk bits are refused; a set with no bit passes.
  if ((walks & ~kAllWalks) != 0) return MARVOT_INVALID_ARGUMENT;
  // Must precede navigate_all, which reserves count + 1 offsets.
  if (count_too_large(count)) return MARVOT_COUNT_TOO_LARGE;
  return guarded([&] {
    // A batch stopped midway is freed whole: the caller gets no partial result.
    std::unique_ptr<marvot_result> made(new marvot_result);
    navigate_all(*network, starts, count, walks, *made);
    *result = made.release();
    return MARVOT_OK;
  });
}

}  // namespace

extern "C" {

marvot_status marvot_open(const char *path, const marvot_options *options,
                          marvot_network **network) {
  if (network == nullptr) return MARVOT_INVALID_ARGUMENT;
  *network = nullptr;
  // open_network takes a null path to mean text, so null has to be stopped here.
  if (path == nullptr) return MARVOT_INVALID_ARGUMENT;
  return guarded([&] { return open_network(path, nullptr, 0, options, network); });
}

marvot_status marvot_open_text(const char *text, size_t size, const marvot_options *options,
                               marvot_network **network) {
  if (network == nullptr) return MARVOT_INVALID_ARGUMENT;
  *network = nullptr;
  if (text == nullptr && size > 0) return MARVOT_INVALID_ARGUMENT;
  return guarded([&] { return open_network(nullptr, text == nullptr ? "" : text, size, options, network); });
}

marvot_status marvot_network_info(const marvot_network *network, marvot_info *info) {
  if (network == nullptr || info == nullptr) return MARVOT_INVALID_ARGUMENT;
  info->links = network->net.links;
  info->reaches = network->net.reaches;
  info->skipped = network->skipped;
  // Lent by the network until marvot_close.
  info->skipped_lines = network->skipped_lines.empty() ? nullptr : network->skipped_lines.data();
  info->id_width = network->net.id_width;
  // The number settled at opening, not the option as the caller gave it.
  info->threads = network->threads;
  return MARVOT_OK;
}

marvot_status marvot_navigate(const marvot_network *network, int64_t start, uint32_t walks,
                              marvot_result **result) {
  // A batch of one, so its result has two offsets and one error entry.
  return navigate_into(network, &start, 1, walks, result);
}

marvot_status marvot_navigate_batch(const marvot_network *network, const int64_t *starts,
                                    size_t count, uint32_t walks, marvot_result **result) {
  return navigate_into(network, starts, count, walks, result);
}

const int64_t *marvot_result_ids(const marvot_result *result, size_t *count) {
  const bool some = result != nullptr && !result->ids.empty();
  if (count != nullptr) *count = some ? result->ids.size() : 0;
  // Null for an empty result, whatever the vector's own data pointer would be.
  return some ? result->ids.data() : nullptr;
}

// A batch of no starts still has the single offset 0.
const int64_t *marvot_result_offsets(const marvot_result *result, size_t *count) {
  const bool some = result != nullptr && !result->offsets.empty();
  if (count != nullptr) *count = some ? result->offsets.size() : 0;
  return some ? result->offsets.data() : nullptr;
}

// An index past the starts gives 0, the same answer as a start without errors.
uint32_t marvot_result_errors(const marvot_result *result, size_t index) {
  if (result == nullptr || index >= result->errors.size()) return 0;
  return result->errors[index];
}

// Ends every pointer that the marvot_result functions lent from this result.
void marvot_result_free(marvot_result *result) { delete result; }

// Counts up instead of setting a flag, so nothing needs resetting: a call that begins later
// watches from the new count.
void marvot_interrupt(marvot_network *network) {
  // Nothing but the counter: this may run in a signal handler.
  if (network != nullptr) network->interrupts.fetch_add(1, std::memory_order_release);
}

// Frees only the states lying in the spare slots, so no call may still be running on the network.
// Lengths handles keep its address and must not be used for it afterwards.
void marvot_close(marvot_network *network) { delete network; }

}  // extern "C"
