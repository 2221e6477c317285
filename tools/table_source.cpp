// The one reader of --table for every command: a flow table by its loading
// rules, or a native source through the native reader, and the source's
// own lengths and areas as the tables that import writes.
#include "table_source.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

bool outside_32_bits(int64_t id) {
  return id < std::numeric_limits<int32_t>::min() || id > std::numeric_limits<int32_t>::max();
}

// Frees the links' rows of a source read.
void drop_rows(NativeNetwork &source) {
  source.rows = 0;
  source.row_ids.reset();
  source.from_row.reset();
  source.to_row.reset();
}

// Values a thread hands over at a time.
constexpr size_t kValuesASlice = size_t{1} << 16;

// What a hand-over found of ids that are no reach of the network: as the
// readers of the text count them, by the line the text gives each value
// (the header is line 1, the values follow one a line).
struct Unknown {
  int64_t count = 0, first_id = 0, first_line = 0;
};

// A value that its shortest exact text reads back as, with nothing a
// reader's rules would say of it: finite, 0 or more, 0 or in the normal
// range (a smaller one some parsers call out of range).
bool plain_value(double v) { return std::isfinite(v) && v >= 0 && (v == 0 || v >= DBL_MIN); }

// Puts the source's `values` by reach into `value` (net.slots entries, 0
// for reach 0), as the readers of their text would, adding 0.0 as they
// do (so that -0 is 0). Returns false, `value` then unspecified, when the
// text's reader is to say what they give: a value not plain, an id 0, a
// reach named twice, an id outside the network named twice, a reach not
// named, or no value at all.
bool hand_over(const std::vector<ReachValue> &values, const Network &net,
               std::vector<double> &value, Unknown &unknown) {
  if (values.empty()) return false;
  value.assign(net.slots, 0.0);
  std::vector<uint8_t> claimed(net.slots, 0);
  const size_t slices = (values.size() + kValuesASlice - 1) / kValuesASlice;
  struct Slice {
    std::vector<std::pair<int64_t, size_t>> unknown;  // id and index, in order
    bool doubtful = false;
  };
  std::vector<Slice> found(slices);
  run_parallel(worker_count(), slices, [&](size_t k) {
    Slice &slice = found[k];
    const size_t end = std::min(values.size(), (k + 1) * kValuesASlice);
    Reach last = 0;
    for (size_t i = k * kValuesASlice; i < end; ++i) {
      const double v = values[i].value;
      const int64_t id = network_id(net, values[i].id);
      if (!plain_value(v) || id == 0) {
        slice.doubtful = true;
        return;
      }
      // A source's values mostly follow its links' order, as do the dense
      // numbers: the reach after the last is tried before the lookup.
      const Reach next = last + 1;
      const Reach r = next < net.slots && net.ids[next] == id ? next : find_reach(net, id);
      if (r == kNoReach) {
        slice.unknown.push_back({id, i});
        continue;
      }
      if (std::atomic_ref<uint8_t>(claimed[r]).exchange(1, std::memory_order_relaxed) != 0) {
        slice.doubtful = true;
        return;
      }
      value[r] = v + 0.0;
      last = r;
    }
  });
  std::vector<int64_t> unknown_ids;
  for (const Slice &slice : found) {
    if (slice.doubtful) return false;
    for (const auto &[id, i] : slice.unknown) {
      if (unknown.count++ == 0) {
        unknown.first_id = id;
        unknown.first_line = static_cast<int64_t>(i) + 2;
      }
      unknown_ids.push_back(id);
    }
  }
  std::sort(unknown_ids.begin(), unknown_ids.end());
  if (std::adjacent_find(unknown_ids.begin(), unknown_ids.end()) != unknown_ids.end()) return false;
  const size_t reach_slices = (net.slots + kValuesASlice - 1) / kValuesASlice;
  std::atomic<bool> missing{false};
  run_parallel(worker_count(), reach_slices, [&](size_t k) {
    const size_t end = std::min<size_t>(net.slots, (k + 1) * kValuesASlice);
    for (size_t r = std::max<size_t>(1, k * kValuesASlice); r < end; ++r)
      if (claimed[r] == 0) {
        missing.store(true, std::memory_order_relaxed);
        return;
      }
  });
  return !missing.load();
}

// hand_over into `read`'s `value`, with its counts of the ids that are no
// reach; `read` is left as it was made when the text's reader is to say.
template <class Read>
bool handed_over(const std::vector<ReachValue> &values, const Network &net, std::vector<double> &value,
                 Read &read) {
  Unknown unknown;
  if (!hand_over(values, net, value, unknown)) {
    read = Read();
    return false;
  }
  read.unknown_ids = unknown.count;
  read.first_unknown_id = unknown.first_id;
  read.first_unknown_line = unknown.first_line;
  return true;
}

}  // namespace

int take_source_option(const char *command, int argc, char **argv, int &i, SourceOptions &o,
                       const char *layout_option) {
  NativeFields &fields = o.native.fields;
  struct Named {
    const char *name;
    std::string *slot;  // null for the layout and the unit, read below
  };
  const Named options[] = {{layout_option, nullptr},        {"--id", &fields.id},
                           {"--from", &fields.from},        {"--to", &fields.to},
                           {"--divergence", &fields.divergence},
                           {"--length", &fields.length},    {"--length-unit", nullptr},
                           {"--area", &fields.area}};
  for (const Named &option : options) {
    std::string value;
    const int took = take_option(argc, argv, i, option.name, value);
    if (took == 0) continue;
    const std::string name = option.name;
    if (took == -1 || value.empty()) return usage_error(command, name + " needs a value");
    if (option.slot != nullptr) {
      if (!option.slot->empty()) return usage_error(command, name + " given twice");
      *option.slot = value;
    } else if (name == "--length-unit") {
      if (!o.length_unit.empty()) return usage_error(command, name + " given twice");
      if (value != "km" && value != "m")
        return usage_error(command, "--length-unit is km or m, found " + ::quoted(value));
      o.length_unit = value;
      fields.length_in_metres = value == "m";
    } else {
      if (o.layout_given) return usage_error(command, name + " given twice");
      if (!parse_native_format(value, o.native.format))
        return usage_error(command, name + " is one of " + native_format_names() + ", found " +
                                        ::quoted(value));
      o.layout_given = true;
    }
    return 1;
  }
  return 0;
}

int take_table_option(const char *command, int argc, char **argv, int &i, SourceOptions &source,
                      LayerOptions &layers) {
  if (const int took = take_source_option(command, argc, argv, i, source)) return took;
  return take_layer_option(command, argc, argv, i, layers);
}

int finish_source_options(const char *command, SourceOptions &o, const char *layout_option) {
  const NativeFields &fields = o.native.fields;
  const bool named = !fields.id.empty() || !fields.from.empty() || !fields.to.empty() ||
                     !fields.divergence.empty() || !fields.length.empty() ||
                     !fields.area.empty() || !o.length_unit.empty();
  const std::string layout = layout_option;
  if (named) {
    if (o.native.format != NativeFormat::kAuto && o.native.format != NativeFormat::kFields)
      return usage_error(command,
                         "--id, --from, --to and the other fields go with " + layout + " fields");
    if (fields.to.empty() || fields.id.empty() == fields.from.empty())
      return usage_error(command, "name the fields as --id F --to F or --from F --to F");
    if (!o.length_unit.empty() && fields.length.empty())
      return usage_error(command, "--length-unit goes with --length");
    if (fields.id.empty() && (!fields.length.empty() || !fields.area.empty()))
      return usage_error(command, "--length and --area need --id");
    o.native.format = NativeFormat::kFields;
  } else if (o.native.format == NativeFormat::kFields) {
    return usage_error(command, layout + " fields needs --id F --to F or --from F --to F");
  }
  return 0;
}

bool reads_as_source(const std::string &path, const SourceOptions &o) {
  return o.layout_given || o.native.format != NativeFormat::kAuto || names_native_source(path);
}

bool names_source_values(const std::string &value, const std::string &table,
                         const SourceOptions &o) {
  if (value != kSourceValues) return false;
  std::error_code failed;
  return reads_as_source(table, o) || !std::filesystem::exists(value, failed);
}

int source_id_width(const FlowRecords &records) {
  for (size_t i = 0; i < static_cast<size_t>(records.count); ++i)
    if (outside_32_bits(records.from_id[i]) || outside_32_bits(records.to_id[i])) return 64;
  return 32;
}

void wrap_ids_to_32_bits(FlowRecords &records) {
  for (size_t i = 0; i < static_cast<size_t>(records.count); ++i) {
    records.from_id[i] = static_cast<int32_t>(static_cast<uint32_t>(records.from_id[i]));
    records.to_id[i] = static_cast<int32_t>(static_cast<uint32_t>(records.to_id[i]));
  }
}

namespace {

// read_command_table, with `number_links` asking the reader for the links'
// ends as rows too, for a network built from them.
int read_table(const char *command, const std::string &path, const SourceOptions &o, bool number_links,
               int &id_width, FlowRecords &records, CommandTable &table) {
  table.path = path;
  table.is_source = reads_as_source(path, o);
  if (!table.is_source) {
    LoadOptions options;
    options.id_width = id_width == 0 ? 32 : id_width;
    options.workers = worker_count();
    options.keep_skipped_lines = true;
    LoadStats stats;
    const LoadStatus loaded = load_flow_records(path, options, records, stats);
    if (loaded == LoadStatus::kNotOpened)
      return trouble(command, cannot("open", "flow table", path, stats.error));
    if (loaded == LoadStatus::kReadFailed)
      return trouble(command, cannot("read", "flow table", path, stats.error));
    for (int64_t line : stats.skipped_lines)
      std::fprintf(stderr, "marvot-navigate %s: %s line %lld skipped: fewer than four fields\n",
                   command, path.c_str(), static_cast<long long>(line));
    if (records.count == 0) return trouble(command, "the flow table " + path + " holds no record");
    id_width = options.id_width;
    return 0;
  }
  if (!native_reader_available())
    return trouble(command, "cannot read the source " + path + ": built without GDAL");
  std::string error;
  NativeOptions options = o.native;
  options.number_links = number_links;
  if (!read_native_network(path, options, table.source, error)) return trouble(command, error);
  // The warnings are the import report's (ids a call would wrap, to-ids
  // beyond the source, duplicates): counted here, listed by import.
  if (const size_t warnings = table.source.report.warnings.size(); warnings > 0)
    std::fprintf(stderr, "marvot-navigate %s: %s read as %s with %zu %s (import lists %s in import.txt)\n",
                 command, path.c_str(), table.source.report.format.c_str(), warnings,
                 warnings == 1 ? "warning" : "warnings", warnings == 1 ? "it" : "them");
  records = std::move(table.source.records);
  table.source.records = FlowRecords();
  const int needed = source_id_width(records);
  if (id_width == 0) id_width = needed;
  // Asked for 32 bits: the ids read as a call reads the imported dflow.txt.
  // Two ids may then read as one, which the rows would keep apart.
  if (id_width == 32 && needed == 64) {
    wrap_ids_to_32_bits(records);
    drop_rows(table.source);
  }
  return 0;
}

}  // namespace

int read_command_table(const char *command, const std::string &path, const SourceOptions &o,
                       int &id_width, FlowRecords &records, CommandTable &table) {
  return read_table(command, path, o, false, id_width, records, table);
}

int load_command_network(const char *command, const std::string &path, const SourceOptions &o,
                         int &id_width, Network &net, CommandTable &table) {
  FlowRecords records;
  // The rows pay at 64 bits, where the numbering's table of wide ids is
  // dear; at 32 its table of narrow ids is also the lookup, which the
  // rows would have to build apart.
  if (const int status = read_table(command, path, o, id_width == 64, id_width, records, table))
    return status;
  NetworkParts parts;
  parts.index = true;
  NativeNetwork &source = table.source;
  if (source.rows == 0 || id_width != 64) {
    drop_rows(source);
    build_network(records, id_width, worker_count(), parts, net);
    return 0;
  }
  // The reader numbered the links' ends as it linked them: the build
  // takes its numbers rather than looking every id up again.
  const RowLinks rows = row_links_of(source);
  WorkerCrew crew(worker_count());
  build_network_from_rows(records, rows, id_width, crew, parts, net);
  drop_rows(source);
  return 0;
}

int source_values_held(const char *command, const CommandTable &table, const char *what) {
  const std::string name = what;
  if (!table.is_source)
    return trouble(command, "--" + name + " source takes the " + name +
                                " of a native source, and the flow table " + table.path +
                                " is none");
  const bool lengths = name == "lengths";
  const bool has = lengths ? table.source.has_lengths : table.source.has_areas;
  if (!has)
    return trouble(command, "the source " + table.path + " holds no " + name +
                                " (read as " + table.source.report.format + ")");
  return 0;
}

int source_values_text(const char *command, const CommandTable &table, const char *what,
                       std::string &text) {
  if (const int status = source_values_held(command, table, what)) return status;
  const bool lengths = std::string(what) == "lengths";
  text = reach_values_text(lengths ? "reach_id,length" : "reach_id,area",
                           lengths ? table.source.lengths : table.source.areas);
  return 0;
}

bool source_reach_lengths(const CommandTable &table, const Network &net, const LengthRules &rules,
                          ReachLengths &lengths) {
  lengths = ReachLengths();
  if (handed_over(table.source.lengths, net, lengths.length, lengths)) return true;
  const std::string text = reach_values_text("reach_id,length", table.source.lengths);
  return read_reach_lengths(text.data(), text.size(), net, rules, lengths);
}

bool source_reach_values(const CommandTable &table, const Network &net, const char *what,
                         ReachValues &values) {
  const bool lengths = std::string(what) == "lengths";
  const std::vector<ReachValue> &given = lengths ? table.source.lengths : table.source.areas;
  values = ReachValues();
  if (handed_over(given, net, values.value, values)) return true;
  const std::string text = reach_values_text(lengths ? "reach_id,length" : "reach_id,area", given);
  return read_reach_values(text.data(), text.size(), net, lengths ? "length" : "area", values);
}
