// marvot-navigate attributes: the value-added attributes of every reach of
// one flow table, with the lengths and areas of its reaches beside it.
#include <cmath>
#include <filesystem>
#include <new>
#include <string_view>

#include "attributes/attributes.h"
#include "table_source.h"
#include "text_file.h"
#include "toolkit.h"

namespace {

// Parses the command line, loads a network from a flow table or a native source, gathers the
// optional per-reach inputs, computes the attributes and writes one row per reach. read_arguments
// settles first whether each value is a table, a field or the source's own data, and refuses an
// output that names an input, before run reads anything. run then collects pointers to columns
// held in its own locals, hands them to compute_attributes once, and sends the result either to a
// map layer or to CSV. Failures come back as exit statuses, while unknown ids and loops only warn
// on standard error.
constexpr char kCommand[] = "attributes";

// Shown by --help with the map-layer options appended. The column list here has to stay in step
// with the fields of attribute_layer_rows, and the rules for --weight and --name with
// read_arguments.
const char kAttributesUsage[] =
    "usage: marvot-navigate attributes --table PATH [--lengths PATH] [--areas PATH]\n"
    "                                  [--weight union|routed|PATH|FIELD]\n"
    "                                  [--name PATH|FIELD]\n"
    "                                  [--accumulate PATH] [--out PATH]\n"
    "\n"
    "Writes one row per reach, by ascending id:\n"
    "  reach_id,hydroseq,terminal_id,levelpath_id,pathlength,arbolate_sum,\n"
    "  total_area,divergence_routed_area,stream_order,stream_calc,upstream_count\n"
    "over the 709 and 714 links (reach 0 is no reach). Sums over the reaches\n"
    "upstream count each reach once, through braids and divergences. Reaches\n"
    "that lie on a loop are named on standard error and taken as one reach.\n"
    "\n"
    "  --table PATH    the flow table, by the loading rules of dflow.txt;\n"
    "                  ids are read as signed 64-bit\n"
    "  --lengths PATH  the lengths table: a header reach_id,length, then one row\n"
    "                  per reach (any unit); without it every reach is 1 long,\n"
    "                  so pathlength and arbolate_sum count reaches\n"
    "  --areas PATH    the areas table: a header reach_id,area, then one row per\n"
    "                  reach; without it both area fields are empty\n"
    "  --weight W      what a level path weighs, after the name, to choose the\n"
    "                  reach above that continues it: union (the arbolate sum,\n"
    "                  the default), routed (the arbolate sum routed down main\n"
    "                  links, a minor branch starting again), or one number per\n"
    "                  reach, from a table reach_id,NAME or a field of the\n"
    "                  source (a reach missing, empty or null has no weight,\n"
    "                  below every weight)\n"
    "  --name N        one text per reach (GNIS ids or names; empty or null for\n"
    "                  none), from a table reach_id,NAME or a field of the\n"
    "                  source: a level path goes on first up the reach of its\n"
    "                  own name (--name GNIS_ID --weight routed gives the\n"
    "                  NHDPlus level paths)\n"
    "  --accumulate PATH  a table reach_id,NAME,... of numbers: adds NAME_total\n"
    "                  (over the reach and its union upstream) and NAME_routed\n"
    "                  (routed down main links) for each column; a missing value\n"
    "                  (a reach not in it, an empty field) adds 0, and a sum that\n"
    "                  no value reached is empty\n"
    "  --out PATH      where the rows go (standard output by default)\n"
    "\n"
    "A value of --weight or --name that names an existing file is a table; any\n"
    "other value names a field of the source's reaches, in any case: of the\n"
    "layers the network is read from, then an NHDFlowline layer, the first\n"
    "that holds the reach id and the field (a number is read as its text for a\n"
    "name; blanks around a text are no part of it). With a flow table, or a\n"
    "field that no reach layer has, it is a usage error; the latter lists the\n"
    "fields of the reach layers.\n"
    "\n"
    "A native source is read where a flow table is, through GDAL, with nothing\n"
    "written: --table names a .gpkg, .shp, .dbf, .nc, .geojson, .json, .fgb,\n"
    "  .sqlite, .gml or .parquet file, a File Geodatabase or an NHDPlusV2\n"
    "  distribution folder, a folder of .shp or .dbf files (or any path with\n"
    "  --layout or the fields below),\n"
    "  read as the dflow.txt that import writes of it\n"
    "  --layout NAME   how: auto (found from the file and its fields),\n"
    "                  nhdplusv2, plusflow, nhdplushr, routelink, merit,\n"
    "                  hydrorivers, or fields with\n"
    "  --id F | --from F, --to F, --divergence F, --length F, --length-unit km|m,\n"
    "  --area F        the fields of a table of another layout, as import names them\n"
    "  --lengths source, --areas source  the source's own lengths and areas\n"
    "\n"
    "Numbers are written in the shortest form that reads back as the same\n"
    "double. --out never names an input; the rows go to a temporary file\n"
    "beside it, renamed over it once whole.\n"
    "\n"
    "Exit status:\n"
    "  0   done\n"
    "  2   trouble: a file cannot be opened, read or written, a table holds no\n"
    "      record, the lengths, areas, weights, names or accumulate table has\n"
    "      an error, a weight field holds a text that is no number, --out names\n"
    "      an input, out of memory (standard error says which)\n"
    "  64  usage error\n";

// What read_arguments fills and run reads. An empty string means that the option was not given,
// which holds because an empty value is refused on the command line.
struct AttributeOptions {
  std::string table, lengths, areas, weight, name, accumulate, out;
  // Settled once parsing is over, since whether a field is allowed at all depends on what --table
  // names, and --table may come after --weight or --name.
  bool weight_field = false, name_field = false;  // a field of the source, not a table
  SourceOptions source;
  // Its format decides at the end of run between the CSV rows and a layer.
  LayerOptions layers;
};

// Whether --weight or --name `value` names a field of the source rather
// than a table: a value that names an existing file is always a table, so
// that every table given before stays one.
bool names_a_field(const std::string &value) {
  // With the error code passed, a failed lookup does not throw but counts as no file, so such a
  // value is taken for a field. A folder does exist, so its path is taken for a table.
  std::error_code failed;
  return !std::filesystem::exists(value, failed);
}

// Returns -1 when the options are complete and the command may run; other values are the exit
// status to end with, which is how --help stops here too. Checks that need several options wait
// until the loop is done, so the order of the options does not matter.
int read_arguments(int argc, char **argv, AttributeOptions &o) {
  // The options that this command takes itself, each with a value. A name added here also needs
  // its own branch in the chain below, where whatever is left over goes to --out.
  static const char *const kOptions[] = {"--table", "--lengths", "--areas", "--weight",
                                         "--name", "--accumulate", "--out"};
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h")
      return print_to_stdout(kCommand,
                             (std::string(kAttributesUsage) + "\nMap layers:\n" + kLayerOptionsUsage).c_str());
    // Tried first, for the source and layer options: 0 means that the argument is none of them, 1
    // that it was taken, and anything else is an exit status.
    if (const int took = take_table_option(kCommand, argc, argv, i, o.source, o.layers)) {
      if (took != 1) return took;
      continue;
    }
    std::string name, value;
    if (!take_command_option(kCommand, argc, argv, i, kOptions, name, value)) return kUsageError;
    // A reference to the option's own field, so that the checks for a repeated and for an empty
    // value are written once for all seven options.
    std::string &path = name == "--table"        ? o.table
                        : name == "--lengths"    ? o.lengths
                        : name == "--areas"      ? o.areas
                        : name == "--weight"     ? o.weight
                        : name == "--name"       ? o.name
                        : name == "--accumulate" ? o.accumulate
                                                 : o.out;
    // A field already filled marks a repeat: --out a.csv --out b.csv ends in a usage error rather
    // than the last one winning.
    if (!path.empty()) return usage_error(kCommand, name + " given twice");
    // Refusing an empty value keeps "empty" free to mean "not given" in the rest of the command.
    if (value.empty()) return usage_error(kCommand, name + " needs a path");
    path = value;
  }
  if (o.table.empty()) return usage_error(kCommand, "--table is required");
  if (finish_source_options(kCommand, o.source) != 0) return kUsageError;
  // Decides what the later checks allow: fields for --weight and --name need a native source, and
  // only a source is passed on to the layer options.
  const bool from_source = reads_as_source(o.table, o.source);
  // Every file the command will read is listed with its role, for the test below that --out is
  // none of them. A new option that reads a file has to be added here as well.
  std::vector<NamedInput> inputs = {{from_source ? "the source" : "the flow table", o.table}};
  // Lengths taken from the source itself are no further file: the source already stands first in
  // the list.
  if (!o.lengths.empty() && !names_source_values(o.lengths, o.table, o.source))
    inputs.push_back({"the lengths table", o.lengths});
  if (!o.areas.empty() && !names_source_values(o.areas, o.table, o.source))
    inputs.push_back({"the areas table", o.areas});
  // The words union and routed are compared before the disk is looked at, so a table in a file
  // called union has to be given as ./union.
  const bool weight_given = !o.weight.empty() && o.weight != "union" && o.weight != "routed";
  // Only looked up when the value is not one of the two words, otherwise the default weight would
  // be taken for a field name.
  o.weight_field = weight_given && names_a_field(o.weight);
  o.name_field = !o.name.empty() && names_a_field(o.name);
  // A mistyped table path ends here too when --table is a flow table: it names no file, so it
  // counts as a field, and the message therefore mentions both.
  const auto no_fields = [&](const char *option, const std::string &value) {
    return usage_error(kCommand, std::string(option) + " " + value +
                                     " names no file, and only a native source has fields: " + o.table +
                                     " is a flow table");
  };
  if (o.weight_field && !from_source) return no_fields("--weight", o.weight);
  if (o.name_field && !from_source) return no_fields("--name", o.name);
  if (weight_given && !o.weight_field) inputs.push_back({"the weights table", o.weight});
  if (!o.name.empty() && !o.name_field) inputs.push_back({"the names table", o.name});
  if (!o.accumulate.empty()) inputs.push_back({"the accumulate table", o.accumulate});
  // A status of 0 or more ends the command; a negative one lets it go on. The first argument about
  // files is the source's path, or empty for a flow table.
  if (const int status = check_layer_options(kCommand, o.layers, o.out,
                                            from_source ? o.table : std::string(), inputs);
      status >= 0)
    return status;
  // Before anything is read or created: the output never replaces an input.
  if (output_names_an_input(kCommand, o.out, inputs)) return kTrouble;
  // Not an exit status: it tells the caller that the options are good and run may start.
  return -1;
}

// `where` says where the first stands: "on line" in a table, "in feature" in a layer.
void warn_unknown(const std::string &path, int64_t count, int64_t first_id, int64_t first_line,
                  const char *where = "on line") {
  // Ids outside the network are only worth a warning, so callers can pass their counts on without
  // testing them first.
  if (count == 0) return;
  std::fprintf(stderr,
               "marvot-navigate %s: %s: %lld %s no reach of the network (the first, %lld, %s %lld)\n",
               kCommand, path.c_str(), static_cast<long long>(count), count == 1 ? "id is" : "ids are",
               static_cast<long long>(first_id), where, static_cast<long long>(first_line));
}

// Reads the table at `path` into `text`; false, having said why.
bool read_table_file(const std::string &path, const char *role, TextBytes &text) {
  // Receives the system's reason for the failure, which the message needs beside the role and the
  // path.
  int reason = 0;
  const LoadStatus read = read_text_bytes(path, text, reason);
  if (read == LoadStatus::kLoaded) return true;
  // Any status but kNotOpened is worded as a failed read, so that a missing file and one that
  // broke off are told apart.
  trouble(kCommand, cannot(read == LoadStatus::kNotOpened ? "open" : "read", role, path, reason));
  return false;
}

// Reads a table beside the flow table into `text`, or, where `path` names
// the source's own values (`what`: "lengths" or "areas"), checks that it
// holds them: they are handed over as numbers, with no text. False, having
// said why.
bool read_beside(const AttributeOptions &o, const CommandTable &table, const std::string &path,
                 const char *what, const char *role, TextBytes &text) {
  // The source's values were loaded together with the network, so nothing is read here and `text`
  // stays as it was. The caller has to make the same names_source_values test again before it uses
  // `text`.
  if (names_source_values(path, o.table, o.source)) return source_values_held(kCommand, table, what) == 0;
  return read_table_file(path, role, text);
}

// Reads a table of columns beside the flow table; false, having said why.
// `one` asks for a single column.
bool read_columns(const std::string &path, const char *role, const Network &net, bool as_text, bool one,
                  ReachColumns &columns) {
  // Lives only as long as this call, while the columns go on to be used by run.
  TextBytes text;
  if (!read_table_file(path, role, text)) return false;
  if (!read_reach_columns(text.bytes.get(), text.size, net, as_text, columns)) {
    trouble(kCommand, path + ": " + columns.error);
    return false;
  }
  // Weights and names are read later as column 0 alone. This check makes sure that the column
  // exists, and refuses a table with several rather than choosing one silently.
  if (one && columns.names.size() != 1) {
    trouble(kCommand, path + ": the " + std::string(role) + " has " + std::to_string(columns.names.size()) +
                          " columns after reach_id; it takes one");
    return false;
  }
  // Reported only after the table has passed its checks, so a refused table gives its error
  // without this warning beside it.
  warn_unknown(path, columns.unknown_ids, columns.first_unknown_id, columns.first_unknown_line);
  return true;
}

// Reads field `field` of the source's reaches into `columns`, numbers or,
// with `as_text`, texts. Returns 0, kUsageError when no reach layer has the
// field (the fields they have listed), or kTrouble, having said why.
int read_field_column(const AttributeOptions &o, const CommandTable &table, const Network &net,
                      const char *option, const std::string &field, bool as_text, ReachColumns &columns) {
  // Owns the ids, numbers and texts that add_keyed_column is given pointers to, so it has to stay
  // alive until that call returns.
  ReachField values;
  std::string error;
  if (!read_reach_field(o.table, o.source.native, table.source.report, field, as_text, values, error)) {
    // A field that no layer has is a mistake in the command line, exit status 64; a source that
    // cannot be read or holds a bad value is trouble, exit status 2.
    if (values.missing)
      return usage_error(kCommand, std::string(option) + " " + field + " names no file, and " + error);
    return trouble(kCommand, o.table + ": " + error);
  }
  // Views into values.texts, made because the column is handed over as an array of views; for a
  // number field the array goes unused.
  std::vector<std::string_view> texts(values.texts.begin(), values.texts.end());
  // Exactly one of the two data pointers is set, chosen by as_text, and it tells whether the
  // column holds numbers or texts.
  if (!add_keyed_column(net, values.field, values.ids.data(), values.ids.size(),
                        as_text ? nullptr : values.numbers.data(), as_text ? texts.data() : nullptr, columns))
    return trouble(kCommand, o.table + ", layer " + values.layer + ": " + columns.error);
  warn_unknown(o.table + ", layer " + values.layer + " field " + values.field, columns.unknown_ids,
               columns.first_unknown_id, columns.first_unknown_line, "in feature");
  return 0;
}

// The loops, one line each: what the sums and the order took as one reach.
void report_loops(const NetworkAttributes &a) {
  // Bounds the number of lines, not the ids on a line: with 23 loops, 20 are listed and a last
  // line says "3 more loops".
  constexpr size_t kShown = 20;
  for (size_t i = 0; i < a.loops.size() && i < kShown; ++i) {
    std::string ids;
    for (int64_t id : a.loops[i]) {
      if (!ids.empty()) ids += ' ';
      ids += std::to_string(id);
    }
    std::fprintf(stderr, "marvot-navigate %s: warning: reaches %s lie on a loop, taken as one reach\n",
                 kCommand, ids.c_str());
  }
  if (a.loops.size() > kShown)
    std::fprintf(stderr, "marvot-navigate %s: warning: %zu more loops\n", kCommand, a.loops.size() - kShown);
}

// The attributes as a layer: each reach's row read from the attributes as
// the writer asks for it, so that no second table of them is made; the
// accumulated columns follow as in the CSV, a missing sum a null.
ResultRows attribute_layer_rows(const Network &net, const NetworkAttributes &a,
                                const std::vector<std::string> &accumulated) {
  using T = LayerFieldType;
  ResultRows rows;
  // The order is fixed by position: field n here is filled through c[n] below, so a field added or
  // moved has to change in both places. These eleven take the indexes 0 to 10.
  rows.fields = {{"reach_id", T::kInteger},     {"hydroseq", T::kInteger},
                 {"terminal_id", T::kInteger},  {"levelpath_id", T::kInteger},
                 {"pathlength", T::kReal},      {"arbolate_sum", T::kReal},
                 {"total_area", T::kReal},      {"divergence_routed_area", T::kReal},
                 {"stream_order", T::kInteger}, {"stream_calc", T::kInteger},
                 {"upstream_count", T::kInteger}};
  // Two fields for each accumulated column, total before routed, in the order in which the columns
  // stand in the table.
  for (const std::string &name : accumulated) {
    rows.fields.push_back({name + "_total", T::kReal});
    rows.fields.push_back({name + "_routed", T::kReal});
  }
  rows.count = a.by_id.size();
  // Row i is not reach i: by_id[i] gives the reach's index in the network, and net.ids turns that
  // into its id. Both functions hold references to the network and the attributes, which must
  // outlive the rows.
  rows.key = [&net, &a](size_t i) { return net.ids[a.by_id[i]]; };
  rows.values = [&net, &a](size_t i, LayerValue *c) {
    const auto r = a.by_id[i];
    const bool areas = !a.total_area.empty();
    c[0].integer = net.ids[r];
    c[1].integer = a.hydroseq[r];
    // The terminal is stored as a reach index and has to go through net.ids, whereas hydroseq and
    // levelpath are written as they stand.
    c[2].integer = net.ids[a.terminal[r]];
    c[3].integer = a.levelpath[r];
    c[4].real = a.pathlength[r];
    c[5].real = a.arbolate_sum[r];
    // Without an areas table both area vectors are left unread, and both fields are null in every
    // row. The flags are set either way, so a row buffer used again cannot keep an old null.
    c[6].null = c[7].null = !areas;
    if (areas) {
      c[6].real = a.total_area[r];
      c[7].real = a.routed_area[r];
    }
    c[8].integer = a.stream_order[r];
    c[9].integer = a.stream_calc[r];
    c[10].integer = a.upstream_count[r];
    for (size_t k = 0; k < a.accumulated_total.size(); ++k) {
      // Skips the eleven fixed fields and two for each column before: column 0 fills c[11] and
      // c[12], column 1 fills c[13] and c[14].
      LayerValue *sums = c + 11 + 2 * k;
      sums[0].real = a.accumulated_total[k][r];
      sums[1].real = a.accumulated_routed[k][r];
      // A sum that no value reached is held as NaN, which keeps it apart from a true sum of 0.
      sums[0].null = std::isnan(sums[0].real);
      sums[1].null = std::isnan(sums[1].real);
    }
  };
  return rows;
}

// Takes the options as checked by read_arguments and returns the exit status. The network comes
// first because each table is matched against its reach ids, and the output is opened only after
// everything has been read and computed, so bad input leaves no output begun.
int run(const AttributeOptions &o) {
  Network net;
  CommandTable table;
  int id_width = 64;
  if (const int status = load_command_network(kCommand, o.table, o.source, id_width, net, table))
    return status;

  // Holds bare pointers into lengths, areas, weights, names and sums. Those are declared at this
  // level, outside the branches that fill them, and must not be changed or destroyed before
  // compute_attributes has returned.
  AttributeInputs inputs;
  ReachValues lengths;
  if (!o.lengths.empty()) {
    TextBytes text;
    if (!read_beside(o, table, o.lengths, "lengths", "lengths table", text)) return kTrouble;
    const bool from_source = names_source_values(o.lengths, o.table, o.source);
    const std::string label = from_source ? "the lengths of " + o.table : o.lengths;
    // Both ways fill the same ReachValues, so the error, the warning and the pointer below need no
    // second case. Only the table's way looks at `text`, which is empty for the source.
    if (!(from_source ? source_reach_values(table, net, "lengths", lengths)
                      : read_reach_values(text.view().data(), text.view().size(), net, "length", lengths)))
      return trouble(kCommand, label + ": " + lengths.error);
    warn_unknown(label, lengths.unknown_ids, lengths.first_unknown_id, lengths.first_unknown_line);
    inputs.length = lengths.value.data();
  }
  ReachValues areas;
  // Left out, inputs.area is not set, and the area fields of the rows end up empty.
  if (!o.areas.empty()) {
    TextBytes text;
    if (!read_beside(o, table, o.areas, "areas", "areas table", text)) return kTrouble;
    const bool from_source = names_source_values(o.areas, o.table, o.source);
    const std::string label = from_source ? "the areas of " + o.table : o.areas;
    if (!(from_source ? source_reach_values(table, net, "areas", areas)
                      : read_reach_values(text.view().data(), text.view().size(), net, "area", areas)))
      return trouble(kCommand, label + ": " + areas.error);
    warn_unknown(label, areas.unknown_ids, areas.first_unknown_id, areas.first_unknown_line);
    inputs.area = areas.value.data();
  }
  // Three separate sets, as each may come from another table; sums is still needed for its column
  // names when the rows are written.
  ReachColumns weights, names, sums;
  // Routed needs no column of its own, and union needs no branch because it is the default that
  // inputs already carries.
  if (o.weight == "routed") {
    inputs.weight = LevelPathWeight::kRouted;
  } else if (!o.weight.empty() && o.weight != "union") {
    if (o.weight_field) {
      // A field may fail as a usage error or as trouble, so its status is passed on; a table that
      // fails is always trouble.
      if (const int status = read_field_column(o, table, net, "--weight", o.weight, false, weights)) return status;
    } else if (!read_columns(o.weight, "weights table", net, false, true, weights)) {
      return kTrouble;
    }
    inputs.weight = LevelPathWeight::kGiven;
    // Column 0 is there: a table was required to have exactly one, and a field adds just one.
    inputs.given_weight = weights.number[0].data();
  }
  if (!o.name.empty()) {
    if (o.name_field) {
      // Read as texts even if the field holds numbers, since names are compared and not summed.
      if (const int status = read_field_column(o, table, net, "--name", o.name, true, names)) return status;
    } else if (!read_columns(o.name, "names table", net, true, true, names)) {
      return kTrouble;
    }
    inputs.name = names.text[0].data();
  }
  if (!o.accumulate.empty()) {
    if (!read_columns(o.accumulate, "accumulate table", net, false, false, sums)) return kTrouble;
    // The pointers keep the order of sums.names, by which the results are later labelled
    // NAME_total and NAME_routed. A reordering of one without the other would put sums under the
    // wrong name.
    for (const std::vector<double> &column : sums.number) inputs.accumulate.push_back(column.data());
  }
  NetworkAttributes a;
  compute_attributes(net, inputs, a);
  // Loops are warnings and leave the exit status alone. They are reported before the output is
  // opened, so they are seen even if writing fails.
  report_loops(a);
  // A layer format ends the command here with the writer's own status; only CSV goes on to the
  // code below.
  if (o.layers.format != RowFormat::kCsv)
    return write_result_layer(kCommand, o.layers, attribute_layer_rows(net, a, sums.names), o.out);

  // The rows go to a file beside the output, put in its place once whole.
  CommandOutput out;
  if (const int e = out.open(o.out)) return trouble(kCommand, cannot("create", "output file", o.out, e));
  // Blocks of rows are formatted on the threads while the blocks before them are written.
  write_attribute_rows(net, a, 0, [&out](const char *bytes, size_t n) { out.write(bytes, n); }, sums.names);
  // The function that takes the blocks returns nothing to the row writer, so success is known only
  // from this status.
  if (const int status = out.finish_for(kCommand, o.out)) return status;
  return 0;
}

}  // namespace

// Hands over the two steps as functions: read_arguments, whose -1 means go on, and run, whose
// result is the exit status. The options start from a fresh value, with every path empty.
int attributes_command(int argc, char **argv) {
  return run_command(kCommand, argc, argv, AttributeOptions{}, read_arguments, run);
}
