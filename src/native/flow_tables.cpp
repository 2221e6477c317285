// Networks given as a flow table with a table of value-added attributes:
// the NHDPlusV2 distribution's PlusFlow and PlusFlowlineVAA, and NHDPlus
// HR's NHDPlusFlow, NHDPlusFlowlineVAA and NHDFlowline.
#include <strings.h>

#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "native/readers.h"

namespace {

constexpr int64_t kStartDirection = 712;
constexpr int64_t kEndDirection = 713;

// The names of a flow table's fields and of its attribute table's.
struct FlowTableNames {
  const char *from, *to, *direction;
  const char *vaa_id;
};

// What the attribute table gives: divergences by id and the starts it flags.
struct Attributes {
  std::unordered_map<int64_t, int32_t> divergence;
  std::vector<int64_t> flagged_starts;
};

// The layer of `dataset` called `name`, in any case; handle nullptr when none.
Layer layer_named(void *dataset, const char *name) {
  for (const Layer &layer : layers_of(dataset))
    if (strcasecmp(layer.name.c_str(), name) == 0) return layer;
  return Layer{};
}

// Reads the attribute table: divergences, start flags, the lengths and
// areas where `length_name` and `area_name` name fields it has, and its ids
// as the reaches of the source when `are_reaches`.
bool read_attributes(SourceRead &read, const Layer &layer, const char *id_name,
                     const char *length_name, const char *area_name, bool are_reaches,
                     Attributes &attributes) {
  FieldFinder fields(layer);
  const int id = fields.need(id_name);
  if (!fields.found_all(read.error)) return false;
  const int divergence = fields.may({"Divergence"});
  const int start_flag = fields.may({"StartFlag"});
  const int length = length_name != nullptr ? fields.may({length_name}) : -1;
  const int area = fields.may({area_name});
  read.report.used.push_back(fields.used());
  fields.skip_the_rest();
  if (length >= 0) read.builder.set_has_lengths();
  if (area >= 0) read.builder.set_has_areas();
  return for_each_row(layer, read.error, [&](const Row &f, int64_t number) {
    int64_t reach = 0, value = 0;
    double v = 0;
    if (!need_integer(read.error, layer, f, number, id, reach)) return false;
    if (!may_integer(read.error, layer, f, number, divergence, value)) return false;
    attributes.divergence[reach] = value == 2 ? 2 : 0;
    if (!may_integer(read.error, layer, f, number, start_flag, value)) return false;
    if (value == 1) attributes.flagged_starts.push_back(reach);
    if (length >= 0) {
      if (!need_number(read.error, layer, f, number, length, v)) return false;
      read.builder.add_length(reach, v);
    }
    if (area >= 0) {
      if (!need_number(read.error, layer, f, number, area, v)) return false;
      read.builder.add_area(reach, v);
    }
    if (are_reaches) read.builder.add_reach(reach);
    return true;
  });
}

// The links of the flow table, then the starts flagged in the attributes
// that no 712 row gave.
bool read_flow_rows(SourceRead &read, const Layer &layer, const FlowTableNames &names,
                    const Attributes &attributes) {
  FieldFinder fields(layer);
  const int from = fields.need(names.from);
  const int to = fields.need(names.to);
  const int direction = fields.need(names.direction);
  if (!fields.found_all(read.error)) return false;
  read.report.used.insert(read.report.used.begin(), fields.used());
  fields.skip_the_rest();
  std::unordered_set<int64_t> started;
  const bool whole = for_each_row(layer, read.error, [&](const Row &f, int64_t number) {
    int64_t a = 0, b = 0, code = 0;
    if (!need_integer(read.error, layer, f, number, from, a) ||
        !need_integer(read.error, layer, f, number, to, b) ||
        !need_integer(read.error, layer, f, number, direction, code))
      return false;
    if (code == kEndDirection || b == 0) return true;
    if (code == kStartDirection) {
      read.builder.add_link(0, b, 0, kFlowCodeConnector);
      started.insert(b);
      return true;
    }
    if (code < INT32_MIN || code > INT32_MAX) {
      read.error = at_feature(layer, number) + layer.field_name(direction) + " " +
                   std::to_string(code) + " is no flow code";
      return false;
    }
    int32_t level = 0;
    if (code == kFlowCodeNetwork) {
      const auto found = attributes.divergence.find(b);
      level = found != attributes.divergence.end() && found->second == 2 ? 1 : 0;
    }
    read.builder.add_link(a, b, level, static_cast<int32_t>(code));
    return true;
  });
  if (!whole) return false;
  for (int64_t reach : attributes.flagged_starts)
    if (started.insert(reach).second) read.builder.add_link(0, reach, 0, kFlowCodeConnector);
  return true;
}

// The file called `name` in any case in the folder of `beside`; empty when none.
std::string file_beside(const std::string &beside, const char *name) {
  std::error_code failed;
  const std::filesystem::path folder = std::filesystem::path(beside).parent_path();
  for (const auto &entry : std::filesystem::directory_iterator(
           folder.empty() ? std::filesystem::path(".") : folder, failed))
    if (strcasecmp(entry.path().filename().c_str(), name) == 0) return entry.path().string();
  return std::string();
}

}  // namespace

bool read_plus_flow(SourceRead &read, void *dataset, const Layer &flow) {
  const FlowTableNames names{"FROMCOMID", "TOCOMID", "DIRECTION", "ComID"};
  Layer vaa = layer_named(dataset, "PlusFlowlineVAA");
  Dataset vaa_dataset;
  if (vaa.handle == nullptr) {
    const std::string path = file_beside(GDALGetDescription(dataset), "PlusFlowlineVAA.dbf");
    if (path.empty()) {
      read.error = "no PlusFlowlineVAA table beside " + std::string(GDALGetDescription(dataset));
      return false;
    }
    std::string why;
    vaa_dataset = open_vector(path, why);
    if (!vaa_dataset || GDALDatasetGetLayerCount(vaa_dataset.get()) < 1) {
      read.error = path + " cannot be opened: " + why;
      return false;
    }
    vaa = layers_of(vaa_dataset.get()).front();
  }
  Attributes attributes;
  return read_attributes(read, vaa, names.vaa_id, "LengthKM", "AreaSqKM", true, attributes) &&
         read_flow_rows(read, flow, names, attributes);
}

bool read_nhdplus_hr(SourceRead &read, void *dataset) {
  const FlowTableNames names{"FromNHDPID", "ToNHDPID", "Direction", "NHDPlusID"};
  const Layer flow = layer_named(dataset, "NHDPlusFlow");
  const Layer vaa = layer_named(dataset, "NHDPlusFlowlineVAA");
  const Layer flowlines = layer_named(dataset, "NHDFlowline");
  for (const auto &[layer, name] : {std::pair{&flow, "NHDPlusFlow"},
                                    std::pair{&vaa, "NHDPlusFlowlineVAA"},
                                    std::pair{&flowlines, "NHDFlowline"}})
    if (layer->handle == nullptr) {
      read.error = std::string("no layer ") + name + " in " + read.path + " (it holds " +
                   describe_layers(dataset) + ")";
      return false;
    }
  // The flowlines come first: they are the reaches, and hold the lengths.
  FieldFinder fields(flowlines);
  const int id = fields.need(names.vaa_id);
  const int length = fields.need("LengthKM");
  if (!fields.found_all(read.error)) return false;
  read.report.used.push_back(fields.used());
  fields.skip_the_rest();
  read.builder.set_has_lengths();
  const bool whole = for_each_row(flowlines, read.error, [&](const Row &f, int64_t number) {
    int64_t reach = 0;
    double km = 0;
    if (!need_integer(read.error, flowlines, f, number, id, reach) ||
        !need_number(read.error, flowlines, f, number, length, km))
      return false;
    read.builder.add_reach(reach);
    read.builder.add_length(reach, km);
    return true;
  });
  Attributes attributes;
  return whole &&
         read_attributes(read, vaa, names.vaa_id, nullptr, "AreaSqKm", false, attributes) &&
         read_flow_rows(read, flow, names, attributes);
}
