// The attributes of the program interface: areas read for one network, the
// weights, names and columns a caller brings keyed by reach id, and every
// attribute of its reaches as columns by ascending id.
#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "api/program_network.h"
#include "attributes/attributes.h"
#include "platform/platform.h"

// Backs the attribute part of the C interface with three opaque handles. Areas and keyed inputs
// are each tied to the network they were opened for, and marvot_attributes refuses them when they
// come with another network or hold an error. It passes borrowed pointers to their columns on to
// compute_attributes, then reorders the per-reach results into a table whose rows ascend by reach
// id. The accessors hand out pointers into that table, so they last only until it is freed. Areas
// and inputs keep a plain pointer to their network, which must therefore outlive any use of them
// that reaches through it.
struct marvot_areas {
  const marvot_network *network;
  ReachValues values;
};

// Collects what the caller adds over several calls. The network is borrowed and is needed again by
// each add call to match ids with reaches.
struct marvot_attribute_inputs {
  const marvot_network *network = nullptr;
  LevelPathWeight weight = LevelPathWeight::kUnion;
  ReachColumns weights, names, columns;  // weights and names: one column at most
  // Summed over every successful add call, so ids of a weight or name column that was later
  // replaced still count. The first line and id come from the first call that met an unknown id.
  int64_t unknown_ids = 0, first_unknown_line = 0, first_unknown_id = 0;
  std::string error;  // the first error; the inputs are unusable once set
};

// Owns copies of all its values and holds no pointer to the network, the lengths, the areas or the
// inputs, so it can outlive them.
struct marvot_attribute_table {
  // Integers and numbers share one column numbering: for a given index at most one of the two
  // arrays is filled, and the accessors tell the caller which by returning null for the other.
  std::vector<int64_t> integers[11];  // by column; empty for a column of numbers
  std::vector<double> numbers[11];    // by column; empty for whole numbers, and areas without areas
  std::vector<std::string> accumulated_names;
  std::vector<std::vector<double>> accumulated[2];  // total and routed, by column, by row
  std::vector<std::vector<int64_t>> loops;
  int64_t rows = 0, divergences = 0;
  bool has_areas = false;
};

namespace {

// What a call that gives no values points at, so that a count of 0 needs no array.
const double kNoValue = 0;

// The whole file at `path` in `text`; false with `error` set when it
// cannot be opened or read.
bool read_whole_file(const char *path, std::string &text, std::string &error) {
  RawFile file;
  if (raw_open_read(path, file) != 0) {
    error = std::string("cannot open the areas table ") + path;
    return false;
  }
  const int64_t size = raw_size(file);
  // The reported size is only a first guess at the room needed; the loop below reads until the end
  // whatever it was.
  text.resize(size > 0 ? static_cast<size_t>(size) : 0);
  size_t have = 0;
  int reason = 0;
  for (;;) {
    // A read needs room even when the guess was exact, because only a read that returns 0 proves
    // the end. For a 100-byte file the first read fills all 100 bytes, the text grows to 65636,
    // the next read returns 0, and the final resize cuts it back to 100.
    if (have == text.size()) text.resize(have + (size_t{1} << 16));
    const int64_t got = raw_read_some(file, text.data() + have, text.size() - have, reason);
    if (got <= 0) {
      if (got < 0) {
        raw_close(file);
        error = std::string("cannot read the areas table ") + path;
        return false;
      }
      break;
    }
    have += static_cast<size_t>(got);
  }
  raw_close(file);
  text.resize(have);
  return true;
}

// Shared by both open calls: a non-null path selects the file, otherwise text and size are used. A
// table that cannot be read or parsed still yields a handle along with MARVOT_AREAS_INVALID, so
// that the caller can fetch the error through marvot_areas_info; that handle has to be freed like
// any other.
marvot_status areas_into(const marvot_network *network, const char *path, const char *text, size_t size,
                         marvot_areas **areas) {
  if (areas == nullptr) return MARVOT_INVALID_ARGUMENT;
  *areas = nullptr;
  if (network == nullptr) return MARVOT_INVALID_ARGUMENT;
  return guarded([&] {
    std::unique_ptr<marvot_areas> made(new marvot_areas);
    made->network = network;
    const CancelWatch cancel = watch_of(*network);
    std::string file;
    bool good = true;
    if (path != nullptr) {
      good = read_whole_file(path, file, made->values.error);
      // The text now points into the local string, so parsing has to finish before this lambda
      // returns.
      text = file.data();
      size = file.size();
    }
    // Read as the attributes command reads its areas table, byte for byte.
    if (good)
      good = read_reach_values(text, size, network->net, "area", made->values, network->threads, cancel);
    // Drops values gathered before the error, so a failed handle carries only its report.
    if (!good) made->values.value = {};
    *areas = made.release();
    return good ? MARVOT_OK : MARVOT_AREAS_INVALID;
  });
}

// One column of per-reach values in the order of the rows, gathered in
// slices on the threads.
template <class T, class U>
std::vector<T> by_row(const U *per_reach, const std::vector<Reach> &rows, int workers) {
  // Sized in full up front, so that the tasks write to separate elements and need no lock.
  std::vector<T> column(rows.size());
  constexpr size_t kSlice = size_t{1} << 16;
  // The slice count is rounded up: 70000 rows make two tasks, rows 0 to 65535 and rows 65536 to
  // 69999. No rows make no task.
  run_parallel(workers, (rows.size() + kSlice - 1) / kSlice, [&](size_t k) {
    for (size_t i = k * kSlice; i < std::min(rows.size(), (k + 1) * kSlice); ++i)
      column[i] = static_cast<T>(per_reach[rows[i]]);
  });
  return column;
}

// Adds one keyed column to `into` (weights and names replace the one
// before), keeping the count of unknown ids and the first error.
marvot_status add_keyed(marvot_attribute_inputs *inputs, ReachColumns marvot_attribute_inputs::*column, bool replace,
                        const std::string &name, const int64_t *ids, size_t count, const double *numbers,
                        const char *const *texts) {
  if (inputs == nullptr || (count > 0 && (ids == nullptr || (numbers == nullptr && texts == nullptr))))
    return MARVOT_INVALID_ARGUMENT;
  ReachColumns &into = inputs->*column;
  // The first error sticks: every later add returns here, so the stored message is never
  // overwritten.
  if (!inputs->error.empty()) return MARVOT_ATTRIBUTE_INPUTS_INVALID;
  return guarded([&] {
    std::vector<std::string_view> views;
    if (texts != nullptr) {
      views.resize(count);
      // A null text is allowed and stands as an empty view.
      for (size_t i = 0; i < count; ++i)
        if (texts[i] != nullptr) views[i] = texts[i];
    }
    // Work goes into a separate set that replaces the old one only on success, so an exception
    // halfway leaves the earlier columns whole. When appending, it starts as a copy of them.
    ReachColumns made;
    if (!replace) made = into;
    // The copy brings along the count of earlier calls; without this reset those ids would be
    // added to the total again below.
    made.unknown_ids = 0;
    if (!add_keyed_column(inputs->network->net, name, ids, count, numbers, texts != nullptr ? views.data() : nullptr,
                          made)) {
      inputs->error = made.error;
      return MARVOT_ATTRIBUTE_INPUTS_INVALID;
    }
    // With calls that meet 0, 3 and 2 unknown ids, the second call sets the first line and id, the
    // third leaves them alone, and the total ends at 5.
    if (made.unknown_ids > 0 && inputs->unknown_ids == 0) {
      inputs->first_unknown_id = made.first_unknown_id;
      inputs->first_unknown_line = made.first_unknown_line;
    }
    inputs->unknown_ids += made.unknown_ids;
    into = std::move(made);
    return MARVOT_OK;
  });
}

}  // namespace

extern "C" {

marvot_status marvot_attribute_inputs_open(const marvot_network *network, marvot_attribute_inputs **inputs) {
  if (inputs == nullptr) return MARVOT_INVALID_ARGUMENT;
  *inputs = nullptr;
  if (network == nullptr) return MARVOT_INVALID_ARGUMENT;
  return guarded([&] {
    std::unique_ptr<marvot_attribute_inputs> made(new marvot_attribute_inputs);
    made->network = network;
    *inputs = made.release();
    return MARVOT_OK;
  });
}

// Selects one of the two built-in weights and discards any weights the caller gave before. Given
// weights are not a choice here; they take effect through marvot_attribute_inputs_weights.
marvot_status marvot_attribute_inputs_weight(marvot_attribute_inputs *inputs, int32_t weight) {
  if (inputs == nullptr || (weight != MARVOT_WEIGHT_UNION && weight != MARVOT_WEIGHT_ROUTED))
    return MARVOT_INVALID_ARGUMENT;
  if (!inputs->error.empty()) return MARVOT_ATTRIBUTE_INPUTS_INVALID;
  inputs->weight = weight == MARVOT_WEIGHT_ROUTED ? LevelPathWeight::kRouted : LevelPathWeight::kUnion;
  inputs->weights = ReachColumns{};
  return MARVOT_OK;
}

marvot_status marvot_attribute_inputs_weights(marvot_attribute_inputs *inputs, const int64_t *ids,
                                              const double *weights, size_t count) {
  // Keeps the pointer non-null for an empty column, so it is still passed on as a column of
  // numbers.
  if (weights == nullptr && count == 0) weights = &kNoValue;
  const marvot_status status = add_keyed(inputs, &marvot_attribute_inputs::weights, true, "weight",
                                         ids, count, weights, nullptr);
  // Switched only after the column is stored, because marvot_attributes reads the first weight
  // column without a further check when the weight is kGiven. A null inputs never gets here, as
  // add_keyed has already refused it.
  if (status == MARVOT_OK) inputs->weight = LevelPathWeight::kGiven;
  return status;
}

marvot_status marvot_attribute_inputs_names(marvot_attribute_inputs *inputs, const int64_t *ids,
                                            const char *const *names, size_t count) {
  static const char *const kNone[] = {nullptr};
  if (names == nullptr && count == 0) names = kNone;
  return add_keyed(inputs, &marvot_attribute_inputs::names, true, "name", ids, count, nullptr, names);
}

// Each call appends one more column after those already there; weights and names are replaced
// instead.
marvot_status marvot_attribute_inputs_add_column(marvot_attribute_inputs *inputs, const char *name,
                                                 const int64_t *ids, const double *values, size_t count) {
  if (name == nullptr) return MARVOT_INVALID_ARGUMENT;
  if (values == nullptr && count == 0) values = &kNoValue;
  return add_keyed(inputs, &marvot_attribute_inputs::columns, false, name, ids, count, values,
                   nullptr);
}

// Reports in the structure that lengths use, so the fields with no meaning here get fixed values.
// The error pointer refers to the string inside the inputs and ends with them.
marvot_status marvot_attribute_inputs_info(const marvot_attribute_inputs *inputs, marvot_lengths_report *info) {
  if (inputs == nullptr || info == nullptr) return MARVOT_INVALID_ARGUMENT;
  info->unknown_ids = inputs->unknown_ids;
  info->first_unknown_line = inputs->first_unknown_line;
  info->first_unknown_id = inputs->first_unknown_id;
  info->zeroed = 0;
  info->error = inputs->error.empty() ? nullptr : inputs->error.c_str();
  info->warnings = "";
  return MARVOT_OK;
}

void marvot_attribute_inputs_free(marvot_attribute_inputs *inputs) { delete inputs; }

marvot_status marvot_areas_open(const marvot_network *network, const char *path, marvot_areas **areas) {
  // Has to be refused here, because areas_into takes a null path to mean that text was given. The
  // output is still cleared, as on its other failures.
  if (path == nullptr) {
    if (areas != nullptr) *areas = nullptr;
    return MARVOT_INVALID_ARGUMENT;
  }
  return areas_into(network, path, nullptr, 0, areas);
}

marvot_status marvot_areas_open_text(const marvot_network *network, const char *text, size_t size,
                                     marvot_areas **areas) {
  if (text == nullptr && size > 0) {
    if (areas != nullptr) *areas = nullptr;
    return MARVOT_INVALID_ARGUMENT;
  }
  return areas_into(network, nullptr, text == nullptr ? "" : text, size, areas);
}

// Also works on a handle returned with MARVOT_AREAS_INVALID, which is how the caller learns the
// reason. The error text belongs to the handle.
marvot_status marvot_areas_info(const marvot_areas *areas, marvot_lengths_report *info) {
  if (areas == nullptr || info == nullptr) return MARVOT_INVALID_ARGUMENT;
  const ReachValues &v = areas->values;
  info->unknown_ids = v.unknown_ids;
  info->first_unknown_line = v.first_unknown_line;
  info->first_unknown_id = v.first_unknown_id;
  info->zeroed = 0;
  info->error = v.error.empty() ? nullptr : v.error.c_str();
  info->warnings = "";
  return MARVOT_OK;
}

void marvot_areas_free(marvot_areas *areas) { delete areas; }

// Checks every handle before any computing starts, then computes and gathers the columns. The
// output is set to null first and filled only at the very end, so a failure or a cancel on the way
// leaves it null.
marvot_status marvot_attributes(const marvot_network *network, const marvot_lengths *lengths,
                                const marvot_areas *areas, const marvot_attribute_options *options,
                                marvot_attribute_table **table) {
  if (table == nullptr) return MARVOT_INVALID_ARGUMENT;
  *table = nullptr;
  // Unknown flag bits are refused rather than ignored.
  if (network == nullptr || (options != nullptr && (options->flags & ~MARVOT_ATTRIBUTE_WITH_INPUTS) != 0))
    return MARVOT_INVALID_ARGUMENT;
  AttributeInputs inputs;
  // The inputs pointer is looked at only when its flag is set. With the flag set and a null
  // pointer the call goes on as if no inputs were given.
  const marvot_attribute_inputs *given =
      options != nullptr && (options->flags & MARVOT_ATTRIBUTE_WITH_INPUTS) != 0 ? options->inputs : nullptr;
  if (given != nullptr) {
    if (given->network != network) return MARVOT_ATTRIBUTE_INPUTS_OTHER_NETWORK;
    if (!given->error.empty()) return MARVOT_ATTRIBUTE_INPUTS_INVALID;
    // From here on, pointers into the handles are borrowed, not copied, so the inputs, lengths and
    // areas must stay unchanged until the call returns.
    inputs.weight = given->weight;
    if (given->weight == LevelPathWeight::kGiven) inputs.given_weight = given->weights.number[0].data();
    if (!given->names.text.empty()) inputs.name = given->names.text[0].data();
    for (const std::vector<double> &column : given->columns.number) inputs.accumulate.push_back(column.data());
  }
  if (lengths != nullptr) {
    if (lengths->network != network) return MARVOT_LENGTHS_OTHER_NETWORK;
    if (!lengths->lengths.error.empty()) return MARVOT_LENGTHS_INVALID;
    inputs.length = lengths->lengths.length.data();
  }
  if (areas != nullptr) {
    if (areas->network != network) return MARVOT_AREAS_OTHER_NETWORK;
    if (!areas->values.error.empty()) return MARVOT_AREAS_INVALID;
    inputs.area = areas->values.value.data();
  }
  inputs.workers = network->threads;
  inputs.cancel = watch_of(*network);
  return guarded([&] {
    std::unique_ptr<marvot_attribute_table> made(new marvot_attribute_table);
    NetworkAttributes a;
    compute_attributes(network->net, inputs, a);
    const Network &net = network->net;
    const std::vector<Reach> &rows = a.by_id;
    std::vector<int64_t> *ints = made->integers;
    std::vector<double> *numbers = made->numbers;
    const int w = inputs.workers;
    // The terminal of a reach is a dense index, which means nothing to the caller, so it is
    // translated to an id per slot before by_row puts the values in row order.
    std::vector<int64_t> terminal_ids(net.slots);
    for (size_t r = 0; r < net.slots; ++r) terminal_ids[r] = net.ids[a.terminal[r]];
    ints[MARVOT_ATTRIBUTE_REACH_ID] = by_row<int64_t>(net.ids.get(), rows, w);
    ints[MARVOT_ATTRIBUTE_TERMINAL_ID] = by_row<int64_t>(terminal_ids.data(), rows, w);
    terminal_ids = {};
    // Cancelling is looked at between groups of columns, since the gathering itself does not check
    // for it.
    stop_if_cancelled(inputs.cancel);
    ints[MARVOT_ATTRIBUTE_HYDROSEQ] = by_row<int64_t>(a.hydroseq.data(), rows, w);
    ints[MARVOT_ATTRIBUTE_LEVELPATH_ID] = by_row<int64_t>(a.levelpath.data(), rows, w);
    numbers[MARVOT_ATTRIBUTE_PATHLENGTH] = by_row<double>(a.pathlength.data(), rows, w);
    numbers[MARVOT_ATTRIBUTE_ARBOLATE_SUM] = by_row<double>(a.arbolate_sum.data(), rows, w);
    stop_if_cancelled(inputs.cancel);
    // Without areas both area columns stay empty, and marvot_attribute_numbers returns null for
    // them.
    made->has_areas = !a.total_area.empty();
    if (made->has_areas) {
      numbers[MARVOT_ATTRIBUTE_TOTAL_AREA] = by_row<double>(a.total_area.data(), rows, w);
      numbers[MARVOT_ATTRIBUTE_DIVERGENCE_ROUTED_AREA] = by_row<double>(a.routed_area.data(), rows, w);
    }
    ints[MARVOT_ATTRIBUTE_STREAM_ORDER] = by_row<int64_t>(a.stream_order.data(), rows, w);
    ints[MARVOT_ATTRIBUTE_STREAM_CALC] = by_row<int64_t>(a.stream_calc.data(), rows, w);
    ints[MARVOT_ATTRIBUTE_UPSTREAM_COUNT] = by_row<int64_t>(a.upstream_count.data(), rows, w);
    if (given != nullptr) made->accumulated_names = given->columns.names;
    // Total and routed are pushed together, so one index names the same caller column in both
    // lists. The order is that in which the caller added the columns.
    for (size_t c = 0; c < a.accumulated_total.size(); ++c) {
      stop_if_cancelled(inputs.cancel);
      made->accumulated[0].push_back(by_row<double>(a.accumulated_total[c].data(), rows, w));
      made->accumulated[1].push_back(by_row<double>(a.accumulated_routed[c].data(), rows, w));
    }
    made->loops = std::move(a.loops);
    made->rows = static_cast<int64_t>(rows.size());
    made->divergences = a.divergences;
    *table = made.release();
    return MARVOT_OK;
  });
}

marvot_status marvot_attribute_table_info(const marvot_attribute_table *table, marvot_attribute_info *info) {
  if (table == nullptr || info == nullptr) return MARVOT_INVALID_ARGUMENT;
  info->rows = table->rows;
  info->loops = static_cast<int64_t>(table->loops.size());
  info->divergences = table->divergences;
  info->has_areas = table->has_areas ? 1 : 0;
  return MARVOT_OK;
}

// Returns null with a count of 0 for a null table, a column outside 0 to 10, a column that holds
// numbers, or a table without rows. The count may be null when the caller does not want it.
const int64_t *marvot_attribute_integers(const marvot_attribute_table *table, int32_t column, size_t *count) {
  const bool some = table != nullptr && column >= 0 && column < 11 && !table->integers[column].empty();
  if (count != nullptr) *count = some ? table->integers[column].size() : 0;
  return some ? table->integers[column].data() : nullptr;
}

// The counterpart for columns of numbers, with the same null result for a column that holds
// integers.
const double *marvot_attribute_numbers(const marvot_attribute_table *table, int32_t column, size_t *count) {
  const bool some = table != nullptr && column >= 0 && column < 11 && !table->numbers[column].empty();
  if (count != nullptr) *count = some ? table->numbers[column].size() : 0;
  return some ? table->numbers[column].data() : nullptr;
}

// Loops are indexed from 0 up to the loop count in marvot_attribute_info, and each has its own
// length, returned through count.
const int64_t *marvot_attribute_loop(const marvot_attribute_table *table, size_t index, size_t *count) {
  const bool some = table != nullptr && index < table->loops.size();
  if (count != nullptr) *count = some ? table->loops[index].size() : 0;
  return some ? table->loops[index].data() : nullptr;
}

size_t marvot_attribute_accumulated_count(const marvot_attribute_table *table) {
  return table == nullptr ? 0 : table->accumulated_names.size();
}

const char *marvot_attribute_accumulated_name(const marvot_attribute_table *table, size_t index) {
  return table == nullptr || index >= table->accumulated_names.size() ? nullptr
                                                                      : table->accumulated_names[index].c_str();
}

const double *marvot_attribute_accumulated(const marvot_attribute_table *table, size_t index, int32_t routed,
                                           size_t *count) {
  // Checking routed for exactly 0 or 1 comes first, because the comparison used as an index would
  // otherwise turn a value such as 2 into 0 and return the totals.
  const bool some = table != nullptr && (routed == 0 || routed == 1) &&
                    index < table->accumulated[routed == 1].size() &&
                    !table->accumulated[routed == 1][index].empty();
  if (count != nullptr) *count = some ? table->accumulated[routed == 1][index].size() : 0;
  return some ? table->accumulated[routed == 1][index].data() : nullptr;
}

// Ends the life of every array and name the accessors returned for this table; null is ignored.
void marvot_attribute_table_free(marvot_attribute_table *table) { delete table; }

}  // extern "C"
