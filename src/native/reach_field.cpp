// One field of a source's reaches, read per reach id: the weights and names
// that a level path is chosen by, where the source already holds them.
#include <strings.h>

#include <charconv>
#include <cmath>
#include <filesystem>

#include "native/native.h"
#include "native/readers.h"

namespace {

// The field that holds a reach's id in the reach layers of `format`; empty
// where the layout has none (a table of links).
std::string reach_id_field(NativeFormat format, const NativeOptions &options) {
  switch (format) {
    case NativeFormat::kNhdPlusV2:
    case NativeFormat::kPlusFlow:
    case NativeFormat::kMerit:
      return "COMID";
    case NativeFormat::kNhdPlusHr:
      return "NHDPlusID";
    case NativeFormat::kHydroRivers:
      return "HYRIV_ID";
    case NativeFormat::kRouteLink:
      return "link";
    case NativeFormat::kFields:
      return options.fields.id;
    case NativeFormat::kAuto:
      break;
  }
  return std::string();
}

// The layers the network was read from, by the read's report
// ("layer NAME: fields ..."), in the order they were read.
std::vector<std::string> layers_read(const NativeReport &report) {
  static const std::string kLayer = "layer ", kFields = ": fields ";
  std::vector<std::string> names;
  for (const std::string &line : report.used) {
    const size_t end = line.rfind(kFields);
    if (line.rfind(kLayer, 0) == 0 && end != std::string::npos && end > kLayer.size())
      names.push_back(line.substr(kLayer.size(), end - kLayer.size()));
  }
  return names;
}

// The datasets that hold a source's reach layers: the source itself and,
// for an NHDPlusV2 distribution folder, its attribute tables and its
// flowlines, each where GDAL opens it.
std::vector<Dataset> datasets_of(const std::string &path) {
  std::vector<Dataset> datasets;
  std::vector<std::string> places = {path};
  std::error_code failed;
  if (std::filesystem::is_directory(path, failed)) {
    const std::filesystem::path folder(path);
    for (const std::filesystem::path &inner : {folder / "NHDPlusAttributes", folder / "NHDSnapshot" / "Hydrography"})
      if (std::filesystem::is_directory(inner, failed)) places.push_back(inner.string());
  }
  for (const std::string &place : places) {
    std::string why;
    Dataset dataset = open_vector(place, why);
    if (dataset) datasets.push_back(std::move(dataset));
  }
  return datasets;
}

// The layer's fields, for the error that lists them.
std::string fields_of(const Layer &layer) {
  std::string text = "layer " + layer.name + " (fields ";
  const int count = OGR_FD_GetFieldCount(OGR_L_GetLayerDefn(layer.handle));
  for (int i = 0; i < count; ++i) text += (i > 0 ? ", " : "") + layer.field_name(i);
  return text + (count == 0 ? "none)" : ")");
}

// A cell as a name: a text without the blanks around it, a number in its shortest exact
// form, so that equal numbers are one name; empty for a null.
bool text_of(const Layer &layer, const Row &row, int64_t number, int field, std::string &text,
             std::string &error) {
  const char kind = row.batch->columns[static_cast<size_t>(field)].kind;
  if (kind == 'u') {
    // Blanks around a text are no part of it, as in a table's field, so
    // that a text of blanks alone (how some publishers write "no name") is
    // no name.
    std::string_view t = read_text(row, field);
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    text = t;
    return true;
  }
  int64_t whole = 0;
  Cell cell = kind == 'g' || kind == 'f' ? Cell::kNotInteger : read_integer(row, field, whole);
  if (cell == Cell::kValue) {
    text = std::to_string(whole);
    return true;
  }
  double value = 0;
  cell = read_number(row, field, value);
  if (cell == Cell::kValue && std::isfinite(value)) {
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    text.assign(digits, written.ptr);
    return true;
  }
  // A Real that is NaN or infinite is no value, as a null is.
  if (cell == Cell::kNull || ((kind == 'g' || kind == 'f') && cell == Cell::kNotInteger)) {
    text.clear();
    return true;
  }
  error = at_feature(layer, number) + layer.field_name(field) + " is neither a text nor a number";
  return false;
}

}  // namespace

bool read_reach_field(const std::string &path, const NativeOptions &options, const NativeReport &report,
                      const std::string &field, bool as_text, ReachField &values, std::string &error) {
  QuietGdal quiet;
  values = ReachField();
  // The layout the read found, where it was left to find one.
  NativeFormat format = options.format;
  if (format == NativeFormat::kAuto) parse_native_format(report.format, format);
  const std::string id_name = reach_id_field(format, options);
  if (id_name.empty()) {
    values.missing = true;
    error = path + " is read as a table of links, which has no reach layer to hold the field " + field;
    return false;
  }
  std::vector<Dataset> datasets = datasets_of(path);
  if (datasets.empty()) {
    error = path + " cannot be opened to read the field " + field;
    return false;
  }
  // The reach layers: those the network was read from, then the
  // distribution's flowlines, each once and only with the reach id.
  std::vector<std::string> wanted = layers_read(report);
  wanted.push_back("NHDFlowline");
  std::vector<Layer> reach_layers;
  for (const std::string &name : wanted)
    for (const Dataset &dataset : datasets)
      for (const Layer &layer : layers_of(dataset.get())) {
        bool seen = false;
        for (const Layer &known : reach_layers) seen = seen || known.handle == layer.handle;
        if (!seen && strcasecmp(layer.name.c_str(), name.c_str()) == 0 && layer.field(id_name.c_str()) >= 0)
          reach_layers.push_back(layer);
      }
  const Layer *chosen = nullptr;
  for (const Layer &layer : reach_layers)
    if (chosen == nullptr && layer.field(field.c_str()) >= 0) chosen = &layer;
  if (chosen == nullptr) {
    values.missing = true;
    if (reach_layers.empty()) {
      error = "no layer of " + path + " that the network is read from holds the reach id " + id_name;
      return false;
    }
    error = "no reach layer of " + path + " has a field " + field + "; its reach layers: ";
    for (size_t i = 0; i < reach_layers.size(); ++i) error += (i > 0 ? "; " : "") + fields_of(reach_layers[i]);
    return false;
  }
  const Layer &layer = *chosen;
  FieldFinder fields(layer);
  const int id = fields.need(id_name.c_str());
  const int value = fields.need(field.c_str());
  fields.skip_the_rest();
  values.layer = layer.name;
  values.field = layer.field_name(value);
  const bool read = for_each_row(layer, error, [&](const Row &row, int64_t number) {
    int64_t reach = 0;
    if (!need_integer(error, layer, row, number, id, reach)) return false;
    values.ids.push_back(reach);
    if (as_text) {
      values.texts.emplace_back();
      return text_of(layer, row, number, value, values.texts.back(), error);
    }
    double v = 0;
    const Cell cell = read_number(row, value, v);
    const char kind = row.batch->columns[static_cast<size_t>(value)].kind;
    if (cell == Cell::kNotInteger && kind != 'g' && kind != 'f') {
      error = at_feature(layer, number) + values.field + " is not a number";
      return false;
    }
    values.numbers.push_back(cell == Cell::kValue ? v : NAN);
    return true;
  });
  for (char &c : error)
    if (c == '\n' || c == '\r') c = ' ';
  if (!read) values = ReachField();
  return read;
}
