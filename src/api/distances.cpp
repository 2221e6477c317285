// The distance functions of the program interface: lengths read for one
// network, the reaches within a distance of a start, and the nearest
// targets of many starts.
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "distance/lengths_watched.h"
#include "api/program_network.h"

namespace {

// Serves both ways of opening lengths: a path that is not null selects the file, otherwise text
// and size are read. Lengths that are refused still give the caller a handle beside
// MARVOT_LENGTHS_INVALID, so that the reason can be read from it, and that handle too must be
// freed. The pointer stays null only when an argument is refused or something is thrown.
marvot_status lengths_into(const marvot_network *network, const char *path, const char *text,
                           size_t size, uint32_t flags, marvot_lengths **lengths) {
  if (lengths == nullptr) return MARVOT_INVALID_ARGUMENT;
  *lengths = nullptr;
  // An unknown flag bit is refused, not ignored.
  if (network == nullptr || (flags & ~MARVOT_MISSING_LENGTH_ZERO) != 0)
    return MARVOT_INVALID_ARGUMENT;
  return guarded([&] {
    // Held here until release, so that a cancelled or failed read frees the half-made handle.
    std::unique_ptr<marvot_lengths> made(new marvot_lengths);
    // The handle does not own the network. The address is kept for length_array, which compares it
    // with the network of each query.
    made->network = network;
    LengthRules rules;
    rules.missing_as_zero = (flags & MARVOT_MISSING_LENGTH_ZERO) != 0;
    const CancelWatch cancel = watch_of(*network);
    const bool good =
        path != nullptr ? load_reach_lengths(path, network->net, rules, made->lengths, cancel)
                        : read_reach_lengths(text, size, network->net, rules, made->lengths, cancel);
    // Joined once and kept in the handle, so that marvot_lengths_info can lend one pointer:
    // warnings "a" and "b" become "a\nb\n".
    for (const std::string &w : made->lengths.warnings) made->warnings += w + "\n";
    *lengths = made.release();
    return good ? MARVOT_OK : MARVOT_LENGTHS_INVALID;
  });
}

// The lengths to walk with (null for 1 each), or why they cannot serve.
marvot_status length_array(const marvot_network &network, const marvot_lengths *lengths,
                           const double *&length) {
  // Cleared first, so that each early return leaves null.
  length = nullptr;
  if (lengths == nullptr) return MARVOT_OK;
  // Compared by address: lengths read for a second handle of the same table are refused too.
  if (lengths->network != &network) return MARVOT_LENGTHS_OTHER_NETWORK;
  // Opening hands out a handle even for refused lengths, so the error has to be looked for again
  // here.
  if (!lengths->lengths.error.empty()) return MARVOT_LENGTHS_INVALID;
  // Borrowed from the lengths handle, which must outlive the query.
  length = lengths->lengths.length.data();
  return MARVOT_OK;
}

// Leaves `direction` untouched when the value is neither of the two.
bool direction_of(int32_t value, Direction &direction) {
  if (value != MARVOT_UPSTREAM && value != MARVOT_DOWNSTREAM) return false;
  direction = value == MARVOT_UPSTREAM ? Direction::kUp : Direction::kDown;
  return true;
}

// True when the network can hold `id` as given: a 32-bit network holds
// the ids of 32 bits alone, and nothing promised these calls wrapping.
bool within_width(const marvot_network &network, int64_t id) {
  // For a 32-bit network 2147483647 passes and 2147483648 does not.
  return network.net.id_width != 32 || (id >= INT32_MIN && id <= INT32_MAX);
}

bool all_within_width(const marvot_network &network, const int64_t *ids, size_t count) {
  // Spares a wide network the scan over all its ids.
  if (network.net.id_width != 32) return true;
  for (size_t i = 0; i < count; ++i)
    if (!within_width(network, ids[i])) return false;
  return true;
}

// The checks that a distance and a nearest call share: the lengths, the
// direction, the limit; the first one at fault gives the status.
marvot_status query_status(const marvot_network &network, const marvot_lengths *lengths,
                           int32_t direction, double max_distance, Direction &way,
                           const double *&length) {
  // The order decides which status a caller sees: a bad direction together with a NaN limit gives
  // MARVOT_DIRECTION_INVALID.
  if (const marvot_status s = length_array(network, lengths, length); s != MARVOT_OK) return s;
  if (!direction_of(direction, way)) return MARVOT_DIRECTION_INVALID;
  // Must come before limit_of: NaN < 0 is false, so a NaN would pass through it as the limit.
  if (std::isnan(max_distance)) return MARVOT_LIMIT_NAN;
  return MARVOT_OK;
}

// A negative distance means no limit: -1 becomes infinity, while 0 stays a limit of 0.
double limit_of(double max_distance) {
  return max_distance < 0 ? std::numeric_limits<double>::infinity() : max_distance;
}

}  // namespace

extern "C" {

marvot_status marvot_lengths_open(const marvot_network *network, const char *path, uint32_t flags,
                                  marvot_lengths **lengths) {
  // Needed before lengths_into, which takes a null path to mean text and would read an empty one
  // instead of refusing.
  if (path == nullptr) {
    if (lengths != nullptr) *lengths = nullptr;
    return MARVOT_INVALID_ARGUMENT;
  }
  return lengths_into(network, path, nullptr, 0, flags, lengths);
}

marvot_status marvot_lengths_open_text(const marvot_network *network, const char *text,
                                       size_t size, uint32_t flags, marvot_lengths **lengths) {
  // Null with size 0 is let through as an empty text; null with a size is not.
  if (text == nullptr && size > 0) {
    if (lengths != nullptr) *lengths = nullptr;
    return MARVOT_INVALID_ARGUMENT;
  }
  return lengths_into(network, nullptr, text == nullptr ? "" : text, size, flags, lengths);
}

// The strings given out belong to the lengths handle and end with marvot_lengths_free.
marvot_status marvot_lengths_info(const marvot_lengths *lengths, marvot_lengths_report *info) {
  if (lengths == nullptr || info == nullptr) return MARVOT_INVALID_ARGUMENT;
  const ReachLengths &l = lengths->lengths;
  info->unknown_ids = l.unknown_ids;
  info->first_unknown_line = l.first_unknown_line;
  info->first_unknown_id = l.first_unknown_id;
  info->zeroed = l.zeroed;
  // Null tells that there is no error; the warnings below are never null, only empty.
  info->error = l.error.empty() ? nullptr : l.error.c_str();
  info->warnings = lengths->warnings.c_str();
  return MARVOT_OK;
}

void marvot_lengths_free(marvot_lengths *lengths) { delete lengths; }

marvot_status marvot_distances(const marvot_network *network, const marvot_lengths *lengths,
                               int64_t start, int32_t direction, double max_distance,
                               marvot_result **result) {
  if (result == nullptr) return MARVOT_INVALID_ARGUMENT;
  *result = nullptr;
  if (network == nullptr) return MARVOT_INVALID_ARGUMENT;
  // Set by query_status, and read only after that returned MARVOT_OK.
  Direction way;
  const double *length = nullptr;
  if (const marvot_status s = query_status(*network, lengths, direction, max_distance, way, length);
      s != MARVOT_OK)
    return s;
  if (!within_width(*network, start)) return MARVOT_ID_OUTSIDE_WIDTH;
  const CancelWatch cancel = watch_of(*network);
  return guarded([&] {
    std::unique_ptr<marvot_result> made(new marvot_result);
    // The handle is const to callers, but a query takes from its spare slots and may build its
    // arrival bits. Both are governed by atomics, so queries can share one network.
    marvot_network &shared = const_cast<marvot_network &>(*network);
    DistanceState *borrowed = borrow_spare(shared.distance_spare);
    // Gives the state back on every way out of the lambda, also when the walk is cancelled or
    // storage runs out.
    struct Returner {
      marvot_network &network;
      DistanceState *state;
      ~Returner() { return_spare(network.distance_spare, state); }
    } returner{shared, borrowed};
    // The arrival bits may be null while another thread builds them; the walk then goes without.
    distances_from_id(network->net, length, start, way, limit_of(max_distance), *borrowed,
                      made->ids, made->distances, cancel, arrival_bits(shared));
    // One start in the form of a batch: 5 ids give the offsets 0 and 5.
    made->offsets = {0, static_cast<int64_t>(made->ids.size())};
    *result = made.release();
    return MARVOT_OK;
  });
}

marvot_status marvot_nearest(const marvot_network *network, const marvot_lengths *lengths,
                             const int64_t *starts, size_t count, const int64_t *targets,
                             size_t target_count, int32_t direction, double max_distance,
                             uint32_t k, marvot_result **result) {
  if (result == nullptr) return MARVOT_INVALID_ARGUMENT;
  *result = nullptr;
  if (network == nullptr || (starts == nullptr && count > 0) ||
      (targets == nullptr && target_count > 0))
    return MARVOT_INVALID_ARGUMENT;
  NearestQuery query;
  const double *length = nullptr;
  if (const marvot_status s =
          query_status(*network, lengths, direction, max_distance, query.direction, length);
      s != MARVOT_OK)
    return s;
  if (k == 0) return MARVOT_K_ZERO;
  // Checked before the id scans and before any storage is asked for.
  if (count_too_large(count) || count_too_large(target_count)) return MARVOT_COUNT_TOO_LARGE;
  if (!all_within_width(*network, starts, count) ||
      !all_within_width(*network, targets, target_count))
    return MARVOT_ID_OUTSIDE_WIDTH;
  query.max_distance = limit_of(max_distance);
  query.k = k;
  query.workers = network->threads;
  query.cancel = watch_of(*network);
  return guarded([&] {
    std::unique_ptr<marvot_result> made(new marvot_result);
    // Fetched inside guarded, because a first use builds them and can throw. Either may be null
    // while another call is building it.
    query.chains = upstream_chains(const_cast<marvot_network &>(*network));
    query.arrivals = arrival_bits(const_cast<marvot_network &>(*network));
    NearestAnswers answers;
    nearest_targets(network->net, length, starts, count, targets, target_count, query, answers);
    // Moved, not copied. The errors stay empty, so marvot_result_errors gives 0 for such a result.
    made->ids = std::move(answers.target);
    made->offsets = std::move(answers.offset);
    made->distances = std::move(answers.distance);
    *result = made.release();
    return MARVOT_OK;
  });
}

// A navigation's result holds no distances and gives null and 0, as a null or empty result does.
// The pointer lives until marvot_result_free.
const double *marvot_result_distances(const marvot_result *result, size_t *count) {
  const bool some = result != nullptr && !result->distances.empty();
  if (count != nullptr) *count = some ? result->distances.size() : 0;
  return some ? result->distances.data() : nullptr;
}

}  // extern "C"
