// Reading a native source: what it is, from the file and its fields or as
// --format says, and the reader of its layout.
#include <strings.h>

#include <filesystem>
#include <new>

#include <cpl_vsi.h>

#include "native/readers.h"

namespace {

// The fields that mark a layout's main layer, in the order layouts are tried.
struct Signature {
  NativeFormat format;
  std::vector<const char *> fields;
  const char *layer_name;  // the layer must be called so; nullptr for any
};

const std::vector<Signature> &signatures() {
  static const std::vector<Signature> table = {
      {NativeFormat::kNhdPlusHr, {"FromNHDPID", "ToNHDPID", "Direction"}, "NHDPlusFlow"},
      {NativeFormat::kPlusFlow, {"FROMCOMID", "TOCOMID", "DIRECTION"}, nullptr},
      {NativeFormat::kNhdPlusV2, {"COMID", "FromNode", "ToNode"}, nullptr},
      {NativeFormat::kHydroRivers, {"HYRIV_ID", "NEXT_DOWN"}, nullptr},
      {NativeFormat::kMerit, {"COMID", "NextDownID"}, nullptr},
      {NativeFormat::kRouteLink, {"link", "to"}, nullptr},
  };
  return table;
}

bool matches(const Layer &layer, const Signature &signature) {
  if (signature.layer_name != nullptr && strcasecmp(layer.name.c_str(), signature.layer_name) != 0)
    return false;
  for (const char *field : signature.fields)
    if (layer.field(field) < 0) return false;
  return true;
}

std::string joined(const std::vector<const char *> &names) {
  std::string text;
  for (const char *name : names) text += (text.empty() ? "" : ", ") + std::string(name);
  return text;
}

// The PlusFlow table of an NHDPlusV2 distribution folder: in it, or in its
// NHDPlusAttributes folder; empty when neither holds one.
std::string plus_flow_in(const std::filesystem::path &folder) {
  std::error_code failed;
  for (const std::filesystem::path &place : {folder, folder / "NHDPlusAttributes"}) {
    if (!std::filesystem::is_directory(place, failed)) continue;
    for (const auto &entry : std::filesystem::directory_iterator(place, failed))
      if (strcasecmp(entry.path().filename().c_str(), "PlusFlow.dbf") == 0)
        return entry.path().string();
  }
  return std::string();
}

// A file of GDAL's own memory (/vsimem/), where a host or a test hands the
// reader bytes it holds; other virtual paths (the network's among them)
// stay refused, as any path that names no file.
bool in_memory_file(const std::string &path) {
  VSIStatBufL stat{};
  return path.rfind("/vsimem/", 0) == 0 && VSIStatL(path.c_str(), &stat) == 0 &&
         VSI_ISREG(stat.st_mode);
}

// Reads `dataset` by the layout of `format` from the layer it matches.
bool read_layout(SourceRead &read, void *dataset, const Layer &layer) {
  switch (read.options.format) {
    case NativeFormat::kNhdPlusV2:
      return read_nhdplusv2(read, layer);
    case NativeFormat::kPlusFlow:
      return read_plus_flow(read, dataset, layer);
    case NativeFormat::kNhdPlusHr:
      return read_nhdplus_hr(read, dataset);
    default:
      return read_downstream_ids(read, dataset, layer);
  }
}

// Finds the layout and its layer in the opened source and reads it.
bool read_dataset(SourceRead &read, NativeOptions &options, void *dataset) {
  const std::vector<Layer> layers = layers_of(dataset);
  if (options.format == NativeFormat::kFields) {
    const NativeFields &given = options.fields;
    const std::string &first = given.id.empty() ? given.from : given.id;
    for (const Layer &layer : layers)
      if (layer.field(first.c_str()) >= 0 && layer.field(given.to.c_str()) >= 0)
        return read_layout(read, dataset, layer);
    read.error = "no layer of " + read.path + " has the fields " + first + " and " + given.to +
                 " (it holds " + describe_layers(dataset) + ")";
    return false;
  }
  for (const Signature &signature : signatures()) {
    if (options.format != NativeFormat::kAuto && options.format != signature.format) continue;
    for (const Layer &layer : layers)
      if (matches(layer, signature)) {
        options.format = signature.format;
        return read_layout(read, dataset, layer);
      }
    if (options.format == signature.format) {
      read.error = "no layer of " + read.path + " has the fields of " +
                   native_format_name(signature.format) + " (" + joined(signature.fields) +
                   "); it holds " + describe_layers(dataset);
      return false;
    }
  }
  read.error = read.path + " matches no known layout; it holds " + describe_layers(dataset);
  return false;
}

bool read_source(SourceRead &read, NativeOptions &options) {
  std::error_code failed;
  const std::filesystem::path path(read.path);
  const auto status = std::filesystem::status(path, failed);
  if (!std::filesystem::exists(status) && !in_memory_file(read.path)) {
    read.error = "cannot open " + read.path + ": no such file or folder";
    return false;
  }
  if (options.format == NativeFormat::kAuto && !options.fields.to.empty())
    options.format = NativeFormat::kFields;
  if (options.format == NativeFormat::kFields &&
      (options.fields.to.empty() || options.fields.id.empty() == options.fields.from.empty())) {
    read.error = "a table of another layout needs --to and one of --id and --from";
    return false;
  }
  // A distribution folder, or its PlusFlow table given alone.
  if (options.format == NativeFormat::kAuto || options.format == NativeFormat::kPlusFlow) {
    const std::string plus_flow = std::filesystem::is_directory(status) ? plus_flow_in(path)
                                  : std::string();
    if (!plus_flow.empty()) {
      std::string why;
      Dataset dataset = open_vector(plus_flow, why);
      if (!dataset) {
        read.error = plus_flow + " cannot be opened: " + why;
        return false;
      }
      options.format = NativeFormat::kPlusFlow;
      return read_dataset(read, options, dataset.get());
    }
  }
  std::string why;
  Dataset dataset = open_vector(read.path, why);
  if (dataset) return read_dataset(read, options, dataset.get());
  if (std::filesystem::is_directory(status))
    read.error = read.path + " is a folder that holds no source GDAL can open (" + why + ")";
  else
    read.error = read.path + " cannot be opened as a network source: " + why;
  return false;
}

}  // namespace

bool native_reader_available() { return true; }

bool read_native_network(const std::string &path, const NativeOptions &options,
                         NativeNetwork &network, std::string &error) {
  QuietGdal quiet;
  network = NativeNetwork();
  network.report.source = path;
  NativeOptions chosen = options;
  NetworkBuilder builder;
  SourceRead read{path, chosen, builder, network.report, error};
  const bool read_whole = read_source(read, chosen);
  // A flow table without a record would end the call's process: no source gives one.
  if (read_whole && builder.links() == 0) error = path + " holds no link";
  // The counts name links and reaches by 32-bit indices.
  const bool countable = builder.links() < UINT32_MAX && builder.reaches() < UINT32_MAX / 2;
  if (read_whole && !countable) error = path + " holds more links or reaches than the reader counts";
  if (!read_whole || builder.links() == 0 || !countable) {
    // GDAL's own reasons may span lines (a parser quoting the file): the
    // error is one line whatever they hold.
    for (char &c : error)
      if (c == '\n' || c == '\r') c = ' ';
    network = NativeNetwork();
    return false;
  }
  network.report.format = native_format_name(chosen.format);
  for (const char *rule : layout_of(chosen.format).rules) network.report.rules.push_back(rule);
  builder.tell_when_final(options.tables_final);
  builder.finish(network);
  return true;
}
