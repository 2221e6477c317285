// Opening a network for programs from a native source or from arrays of
// links: the same network and handle as a flow table gives.
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "api/program_network.h"

namespace {

// Writes `text` into the caller's buffer, cut to fit and NUL-terminated.
void tell(char *message, size_t size, const std::string &text) {
  // A buffer of size 0 has no room even for the NUL.
  if (message == nullptr || size == 0) return;
  // One byte is kept for the NUL: 10 characters into a buffer of 8 give 7 and the NUL.
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(message, text.data(), n);
  message[n] = '\0';
}

// Sets `out` to `text`, or leaves it empty for a null pointer.
void take_field(const char *text, std::string &out) {
  // A std::string must not be assigned from a null pointer.
  if (text != nullptr) out = text;
}

// The reader's options from the caller's; false, with `why`, for an unknown
// layout or fields that do not go together (the rules of import's options).
bool reader_options(const marvot_source_options &given, NativeOptions &options, std::string &why) {
  const std::string layout = given.layout == nullptr ? "" : given.layout;
  // A null or empty layout leaves the reader's default format.
  if (!layout.empty() && !parse_native_format(layout, options.format)) {
    why = "the layout is one of " + native_format_names() + ", not \"" + layout + "\"";
    return false;
  }
  NativeFields &fields = options.fields;
  take_field(given.id_field, fields.id);
  take_field(given.from_field, fields.from);
  take_field(given.to_field, fields.to);
  take_field(given.divergence_field, fields.divergence);
  take_field(given.length_field, fields.length);
  take_field(given.area_field, fields.area);
  fields.length_in_metres = given.length_in_metres != 0;
  // length_in_metres does not count as naming a field.
  const bool named = !fields.id.empty() || !fields.from.empty() || !fields.to.empty() ||
                     !fields.divergence.empty() || !fields.length.empty() || !fields.area.empty();
  if (!named) {
    // With no field named, every layout serves except the one that consists of named fields.
    if (options.format != NativeFormat::kFields) return true;
    why = "the fields layout needs id_field and to_field, or from_field and to_field";
    return false;
  }
  if (options.format != NativeFormat::kAuto && options.format != NativeFormat::kFields) {
    why = "fields are named only with the fields layout";
    return false;
  }
  // The equality holds when id and from are both given or both missing, so exactly one of them
  // must be named, and to always.
  if (fields.to.empty() || fields.id.empty() == fields.from.empty()) {
    why = "name the fields as id_field and to_field, or from_field and to_field";
    return false;
  }
  // Reached with from_field in place of id_field: no field then names the reach that a length or
  // area would belong to.
  if (fields.id.empty() && (!fields.length.empty() || !fields.area.empty())) {
    why = "length_field and area_field need id_field";
    return false;
  }
  // Named fields settle an automatic layout as the fields layout.
  options.format = NativeFormat::kFields;
  return true;
}

// Leaves the reason for a refusal in `why`. It may throw, so marvot_open_source runs it inside
// guarded.
marvot_status open_source(const char *path, const marvot_source_options &given,
                          marvot_network **network, std::string &why) {
  marvot_options chosen;
  // The test relies on MARVOT_OK being zero, as do the similar ones below.
  if (const marvot_status bad = chosen_options(&given.open, chosen)) {
    why = marvot_status_text(bad);
    return bad;
  }
  NativeOptions options;
  if (!reader_options(given, options, why)) return MARVOT_INVALID_ARGUMENT;
  std::error_code failed;
  // Asked before the reader's availability, so that a missing path gives the same status with or
  // without GDAL. The error_code form does not throw.
  if (!std::filesystem::exists(std::filesystem::path(path), failed)) {
    why = std::string("cannot open ") + path + ": no such file or folder";
    return MARVOT_TABLE_MISSING;
  }
  if (!native_reader_available()) {
    why = "built without GDAL";
    return MARVOT_SOURCE_UNAVAILABLE;
  }
  NativeNetwork source;
  if (!read_native_network(path, options, source, why)) return MARVOT_SOURCE_INVALID;
  FlowRecords &records = source.records;
  // Keeps the low 32 bits, read as signed: 3000000000 becomes -1294967296. Both ends are narrowed
  // alike, and before the build, so that links still meet at the same ids.
  if (chosen.id_width == 32)
    for (size_t i = 0; i < static_cast<size_t>(records.count); ++i) {
      records.from_id[i] = static_cast<int32_t>(static_cast<uint32_t>(records.from_id[i]));
      records.to_id[i] = static_cast<int32_t>(static_cast<uint32_t>(records.to_id[i]));
    }
  std::unique_ptr<marvot_network> opened;
  // No crew is passed, so the network is built on threads of its own. The records are used up by
  // this call.
  if (const marvot_status empty = open_records(records, chosen, opened)) {
    why = marvot_status_text(empty);
    return empty;
  }
  opened->has_source_lengths = source.has_lengths;
  // Kept with the network because the source is gone after opening; marvot_lengths_of_source reads
  // them later.
  opened->source_lengths = std::move(source.lengths);
  *network = opened.release();
  return MARVOT_OK;
}

}  // namespace

extern "C" {

marvot_status marvot_open_links(size_t count, const int64_t *from_ids, const int64_t *to_ids,
                                const int32_t *levels, const int32_t *codes,
                                const marvot_options *options, marvot_network **network) {
  if (network == nullptr) return MARVOT_INVALID_ARGUMENT;
  *network = nullptr;
  // Null arrays with a count of 0 go on to MARVOT_TABLE_EMPTY instead.
  if (count > 0 && (from_ids == nullptr || to_ids == nullptr)) return MARVOT_INVALID_ARGUMENT;
  marvot_options chosen;
  if (const marvot_status bad = chosen_options(options, chosen)) return bad;
  if (count == 0) return MARVOT_TABLE_EMPTY;
  // Bounds the bytes of one id array, which also keeps the count within the int64_t it is cast to
  // below.
  if (count > static_cast<size_t>(INT64_MAX) / sizeof(int64_t)) return MARVOT_COUNT_TOO_LARGE;
  return guarded([&] {
    // The links are copied: open_records consumes its records, and the caller's arrays are const.
    FlowRecords records;
    records.from_id.reset(new int64_t[count]);
    records.to_id.reset(new int64_t[count]);
    records.branch_level.reset(new int32_t[count]);
    records.flow_code.reset(new int32_t[count]);
    const bool narrow = chosen.id_width == 32;
    for (size_t k = 0; k < count; ++k) {
      // At width 32 the id wraps to its low 32 bits, as for a native source: 4294967297 becomes 1.
      records.from_id[k] = narrow ? static_cast<int32_t>(static_cast<uint32_t>(from_ids[k])) : from_ids[k];
      records.to_id[k] = narrow ? static_cast<int32_t>(static_cast<uint32_t>(to_ids[k])) : to_ids[k];
      // Levels and codes are optional: without them each link gets level 0 and kFlowCodeNetwork.
      records.branch_level[k] = levels == nullptr ? 0 : levels[k];
      records.flow_code[k] = codes == nullptr ? kFlowCodeNetwork : codes[k];
    }
    records.count = static_cast<int64_t>(count);
    std::unique_ptr<marvot_network> opened;
    if (const marvot_status empty = open_records(records, chosen, opened)) return empty;
    *network = opened.release();
    return MARVOT_OK;
  });
}

marvot_status marvot_open_source(const char *path, const marvot_source_options *options,
                                 marvot_network **network, char *message, size_t message_size) {
  // Cleared first, so that a success leaves an empty message and not the buffer's old content.
  tell(message, message_size, "");
  if (network == nullptr) {
    tell(message, message_size, marvot_status_text(MARVOT_INVALID_ARGUMENT));
    return MARVOT_INVALID_ARGUMENT;
  }
  *network = nullptr;
  if (path == nullptr) {
    tell(message, message_size, marvot_status_text(MARVOT_INVALID_ARGUMENT));
    return MARVOT_INVALID_ARGUMENT;
  }
  // Null options stand for zeroed ones: no layout, no named fields and the default opening
  // options.
  const marvot_source_options given = options != nullptr ? *options : marvot_source_options{};
  // Lives outside the lambda, so that the reason outlasts the call.
  std::string why;
  const marvot_status status = guarded([&] { return open_source(path, given, network, why); });
  // A fault that was thrown may leave no reason; the status text then fills the message.
  if (status != MARVOT_OK) tell(message, message_size, why.empty() ? marvot_status_text(status) : why);
  return status;
}

int marvot_is_source(const char *path) {
  if (path == nullptr) return 0;
  // No exception may cross the C interface, and this function has no status to carry one.
  try {
    return names_native_source(path) ? 1 : 0;
  } catch (...) {
    return 0;  // a name that cannot even be held is no source
  }
}

// Writes the kept lengths out as a table and reads that back, so that they pass the same rules and
// flags as lengths from a text.
marvot_status marvot_lengths_of_source(const marvot_network *network, uint32_t flags,
                                       marvot_lengths **lengths) {
  if (lengths == nullptr) return MARVOT_INVALID_ARGUMENT;
  *lengths = nullptr;
  if (network == nullptr) return MARVOT_INVALID_ARGUMENT;
  if (!network->has_source_lengths) {
    // The lengths handle carries the reason, as a table with an error does.
    const marvot_status status = guarded([&] {
      std::unique_ptr<marvot_lengths> refused(new marvot_lengths);
      // Set even for a refused handle: a query compares the network first, and would otherwise
      // report lengths of another network instead of invalid ones.
      refused->network = network;
      refused->lengths.error = "the network's source holds no lengths";
      *lengths = refused.release();
      return MARVOT_LENGTHS_INVALID;
    });
    return status;
  }
  // Declared outside guarded because the read below still needs it.
  std::string text;
  const marvot_status made = guarded([&] {
    text = reach_values_text("reach_id,length", network->source_lengths);
    return MARVOT_OK;
  });
  // Running out of storage for the text ends here, with the caller's pointer still null.
  if (made != MARVOT_OK) return made;
  // Needs no guard around it, since lengths_into has its own.
  return marvot_lengths_open_text(network, text.data(), text.size(), flags, lengths);
}

}  // extern "C"
