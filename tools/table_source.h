// Where every command reads its network: --table names a flow table, read by
// its loading rules, or a native source, read through the native reader
// with nothing written; --lengths source and --areas source take the
// source's own values.
#ifndef MARVOT_TOOLS_TABLE_SOURCE_H_
#define MARVOT_TOOLS_TABLE_SOURCE_H_

#include <string>
#include <vector>

#include "attributes/attributes.h"
#include "distance/distance.h"
#include "native/native.h"
#include "toolkit.h"

// What --lengths and --areas name to take the source's own values.
constexpr char kSourceValues[] = "source";

// The options that say how a native source is read: its layout, and the
// fields of a table of another layout.
struct SourceOptions {
  NativeOptions native;
  bool layout_given = false;  // --layout (import: --format)
  std::string length_unit;    // "km", "m", or empty when not given
};

// Reads the source option at argv[i]: `layout_option` NAME (--layout in the
// commands, whose --format names what they write; --format in import),
// --id, --from, --to, --divergence, --length, --length-unit km|m, --area.
// Returns 0 when argv[i] is none of them, 1 when taken, and kUsageError,
// having said why, for a missing or wrong value or an option given twice.
int take_source_option(const char *command, int argc, char **argv, int &i, SourceOptions &o,
                       const char *layout_option = "--layout");

// take_source_option, then take_layer_option, at argv[i], for the commands
// that read a table and may write a map layer: 0 when neither takes it, 1
// when one does, else kUsageError, having said why.
int take_table_option(const char *command, int argc, char **argv, int &i, SourceOptions &source,
                      LayerOptions &layers);

// Checks the options together once all are read, and makes named fields a
// table of the `fields` layout. Returns 0, or kUsageError having said why.
int finish_source_options(const char *command, SourceOptions &o,
                          const char *layout_option = "--layout");

// Whether --table `path` is read as a native source: a layout or fields were
// named, or names_native_source says so. Anything else is a flow table,
// read exactly as before.
bool reads_as_source(const std::string &path, const SourceOptions &o);

// Whether --lengths or --areas `value` asks for the source's own values:
// it is "source" and --table is a source (with a flow table, a file of that
// name stays a path, as before; none there, it asks and is refused).
bool names_source_values(const std::string &value, const std::string &table,
                         const SourceOptions &o);

// The network's table as a command read it.
struct CommandTable {
  std::string path;
  bool is_source = false;
  NativeNetwork source;  // of a source: its lengths, areas and report (the records are moved out)
};

// The id width a source needs: 64 where an id lies outside the 32-bit
// signed range, else 32, so that a source of small ids reads as its
// imported dflow.txt does.
int source_id_width(const FlowRecords &records);

// Takes every id modulo 2^32, as a flow table is read at width 32.
void wrap_ids_to_32_bits(FlowRecords &records);

// Reads --table `path` into `records`: a flow table by its loading rules
// (its skipped lines reported on standard error, at `id_width` bits, 32
// when 0), or a source through the native reader (at `id_width` bits, or
// the width it needs when 0; its warnings on standard error). `id_width`
// is set to the width read. Returns 0, or kTrouble having said why: the
// table or source cannot be opened or read, holds no record, or the build
// has no GDAL ("built without GDAL").
int read_command_table(const char *command, const std::string &path, const SourceOptions &o,
                       int &id_width, FlowRecords &records, CommandTable &table);

// read_command_table, then the network with both runs and the lookup of
// ids, on the machine's workers.
int load_command_network(const char *command, const std::string &path, const SourceOptions &o,
                         int &id_width, Network &net, CommandTable &table);

// Whether `table` is a source that holds its own `what` ("lengths" or
// "areas"): 0, or kTrouble having said why (the table is no source, or the
// source holds no such values).
int source_values_held(const char *command, const CommandTable &table, const char *what);

// --lengths source of distance and nearest: the source's lengths handed to
// the reaches of `net` as the numbers they are, which read_reach_lengths
// would read back from the text of source_values_text (each written in its
// shortest exact form, so the same doubles), with the same result, errors
// and warnings: values that need the rules of that reader (a reach named
// twice or not at all, a length that is negative, not finite or below the
// normal range) are read through that text. source_values_held is 0.
bool source_reach_lengths(const CommandTable &table, const Network &net, const LengthRules &rules,
                          ReachLengths &lengths);

// The same for --lengths source and --areas source of attributes, as
// read_reach_values reads the text: `what` is "lengths" or "areas".
bool source_reach_values(const CommandTable &table, const Network &net, const char *what,
                         ReachValues &values);

// The text of a table of one value per reach of the source, as import
// writes lengths.txt or areas.txt, for the readers of those tables: so
// that --lengths source gives what the imported lengths.txt gives. Returns
// 0, or kTrouble having said why: the table is no source, or the source
// holds no such values. `what` is "lengths" or "areas".
int source_values_text(const char *command, const CommandTable &table, const char *what,
                       std::string &text);

#endif  // MARVOT_TOOLS_TABLE_SOURCE_H_
