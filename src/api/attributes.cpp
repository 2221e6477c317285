// The attributes of the program interface: areas read for one network, and
// every attribute of its reaches as columns by ascending id.
#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "api/program_network.h"
#include "attributes/attributes.h"
#include "platform/platform.h"

struct marvot_areas {
  const marvot_network *network;
  ReachValues values;
};

struct marvot_attribute_table {
  std::vector<int64_t> integers[11];  // by column; empty for a column of numbers
  std::vector<double> numbers[11];    // by column; empty for whole numbers, and areas without areas
  std::vector<std::vector<int64_t>> loops;
  int64_t rows = 0, divergences = 0;
  bool has_areas = false;
};

namespace {

// The whole file at `path` in `text`; false with `error` set when it
// cannot be opened or read.
bool read_whole_file(const char *path, std::string &text, std::string &error) {
  RawFile file;
  if (raw_open_read(path, file) != 0) {
    error = std::string("cannot open the areas table ") + path;
    return false;
  }
  const int64_t size = raw_size(file);
  text.resize(size > 0 ? static_cast<size_t>(size) : 0);
  size_t have = 0;
  int reason = 0;
  for (;;) {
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
      text = file.data();
      size = file.size();
    }
    // Read as the attributes command reads its areas table, byte for byte.
    if (good)
      good = read_reach_values(text, size, network->net, "area", made->values, network->threads, cancel);
    if (!good) made->values.value = {};
    *areas = made.release();
    return good ? MARVOT_OK : MARVOT_AREAS_INVALID;
  });
}

// One column of per-reach values in the order of the rows, gathered in
// slices on the threads.
template <class T, class U>
std::vector<T> by_row(const U *per_reach, const std::vector<Reach> &rows, int workers) {
  std::vector<T> column(rows.size());
  constexpr size_t kSlice = size_t{1} << 16;
  run_parallel(workers, (rows.size() + kSlice - 1) / kSlice, [&](size_t k) {
    for (size_t i = k * kSlice; i < std::min(rows.size(), (k + 1) * kSlice); ++i)
      column[i] = static_cast<T>(per_reach[rows[i]]);
  });
  return column;
}

}  // namespace

extern "C" {

marvot_status marvot_areas_open(const marvot_network *network, const char *path, marvot_areas **areas) {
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

marvot_status marvot_attributes(const marvot_network *network, const marvot_lengths *lengths,
                                const marvot_areas *areas, const marvot_attribute_options *options,
                                marvot_attribute_table **table) {
  if (table == nullptr) return MARVOT_INVALID_ARGUMENT;
  *table = nullptr;
  if (network == nullptr || (options != nullptr && options->flags != 0)) return MARVOT_INVALID_ARGUMENT;
  AttributeInputs inputs;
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
    std::vector<int64_t> terminal_ids(net.slots);
    for (size_t r = 0; r < net.slots; ++r) terminal_ids[r] = net.ids[a.terminal[r]];
    ints[MARVOT_ATTRIBUTE_REACH_ID] = by_row<int64_t>(net.ids.get(), rows, w);
    ints[MARVOT_ATTRIBUTE_TERMINAL_ID] = by_row<int64_t>(terminal_ids.data(), rows, w);
    terminal_ids = {};
    stop_if_cancelled(inputs.cancel);
    ints[MARVOT_ATTRIBUTE_HYDROSEQ] = by_row<int64_t>(a.hydroseq.data(), rows, w);
    ints[MARVOT_ATTRIBUTE_LEVELPATH_ID] = by_row<int64_t>(a.levelpath.data(), rows, w);
    numbers[MARVOT_ATTRIBUTE_PATHLENGTH] = by_row<double>(a.pathlength.data(), rows, w);
    numbers[MARVOT_ATTRIBUTE_ARBOLATE_SUM] = by_row<double>(a.arbolate_sum.data(), rows, w);
    stop_if_cancelled(inputs.cancel);
    made->has_areas = !a.total_area.empty();
    if (made->has_areas) {
      numbers[MARVOT_ATTRIBUTE_TOTAL_AREA] = by_row<double>(a.total_area.data(), rows, w);
      numbers[MARVOT_ATTRIBUTE_DIVERGENCE_ROUTED_AREA] = by_row<double>(a.routed_area.data(), rows, w);
    }
    ints[MARVOT_ATTRIBUTE_STREAM_ORDER] = by_row<int64_t>(a.stream_order.data(), rows, w);
    ints[MARVOT_ATTRIBUTE_STREAM_CALC] = by_row<int64_t>(a.stream_calc.data(), rows, w);
    ints[MARVOT_ATTRIBUTE_UPSTREAM_COUNT] = by_row<int64_t>(a.upstream_count.data(), rows, w);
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

const int64_t *marvot_attribute_integers(const marvot_attribute_table *table, int32_t column, size_t *count) {
  const bool some = table != nullptr && column >= 0 && column < 11 && !table->integers[column].empty();
  if (count != nullptr) *count = some ? table->integers[column].size() : 0;
  return some ? table->integers[column].data() : nullptr;
}

const double *marvot_attribute_numbers(const marvot_attribute_table *table, int32_t column, size_t *count) {
  const bool some = table != nullptr && column >= 0 && column < 11 && !table->numbers[column].empty();
  if (count != nullptr) *count = some ? table->numbers[column].size() : 0;
  return some ? table->numbers[column].data() : nullptr;
}

const int64_t *marvot_attribute_loop(const marvot_attribute_table *table, size_t index, size_t *count) {
  const bool some = table != nullptr && index < table->loops.size();
  if (count != nullptr) *count = some ? table->loops[index].size() : 0;
  return some ? table->loops[index].data() : nullptr;
}

void marvot_attribute_table_free(marvot_attribute_table *table) { delete table; }

}  // extern "C"
