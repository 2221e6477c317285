// Native networks: the river networks that hydrologists hold (NHDPlusV2,
// NHDPlus HR, RouteLink, MERIT-Basins, HydroRIVERS, any table GDAL opens)
// read into the links that the flow-table loader yields, with the lengths
// and areas of their reaches.
#ifndef MARVOT_NATIVE_NATIVE_H_
#define MARVOT_NATIVE_NATIVE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/network.h"
#include "flow/flow.h"

// The layouts the reader knows. kAuto detects one from the file and its fields.
enum class NativeFormat {
  kAuto,
  kNhdPlusV2,    // NHDPlusV2 flowlines with their value-added attributes
  kPlusFlow,     // the NHDPlusV2 distribution's PlusFlow and PlusFlowlineVAA tables
  kNhdPlusHr,    // NHDPlus HR: NHDPlusFlow, NHDPlusFlowlineVAA, NHDFlowline
  kRouteLink,    // the National Water Model's RouteLink (netCDF)
  kMerit,        // MERIT-Basins rivers (and their catchments for areas)
  kHydroRivers,  // HydroRIVERS
  kFields,       // any table, with its fields named by NativeFields
};

// The fields of a table of another layout (kFields). Either `id` and `to`
// (one row a reach, `to` its downstream reach, 0 for none) or `from` and
// `to` (one row a link) are named; the others are optional.
struct NativeFields {
  std::string id, from, to;
  std::string divergence;  // 2 marks a minor path: the link gets branch level 1
  std::string length;      // needs `id`
  bool length_in_metres = false;
  std::string area;        // km², needs `id`
};

struct NativeNetwork;

// Told by read_native_network, once the network's records and values
// (has_lengths, lengths, has_areas, areas) stand final, that they do: the
// rest of the read only counts and warns (the report), and leaves them as
// they are, so that they may be written on other threads meanwhile.
class NativeTablesFinal {
 public:
  virtual ~NativeTablesFinal() = default;
  // Called at most once, on the reading thread, only in a read that
  // succeeds; it must not change `network`.
  virtual void tables_final(const NativeNetwork &network) = 0;
};

struct NativeOptions {
  NativeFormat format = NativeFormat::kAuto;
  NativeFields fields;
  // Also hand over the links' ends as the rows of the source's reaches
  // (NativeNetwork::rows), where the reader numbers them as it links, for
  // a network built from them with no lookup of ids.
  bool number_links = false;
  // Where given, told once the records and values stand final.
  NativeTablesFinal *tables_final = nullptr;
};

// A value of one reach: a length in km or an area in km².
struct ReachValue {
  int64_t id;
  double value;
};

// What a read found, beside the records, for the import report.
struct NativeReport {
  std::string source;                  // the path as given
  std::string format;                  // the layout's name, as --format takes it
  std::vector<std::string> used;       // "layer L: fields a, b, c", one line per layer or file read
  std::vector<std::string> rules;      // the layout's rules, as applied
  int64_t reaches = 0;                 // reaches of the source's reach tables
  int64_t links = 0;                   // records, start links included
  int64_t starts = 0;                  // links from 0
  int64_t minor_links = 0;             // links at branch level 1
  int64_t divergences = 0;             // reaches that links leave for two or more reaches
  int64_t outlets = 0;                 // reaches of the source with no link to a reach of the source
  int64_t without_length = 0;          // reaches of the source with no length, when it has lengths
  std::vector<std::string> warnings;   // duplicate links, ids outside 32 bits, to-ids outside the source
};

// A network read from a native source.
struct NativeNetwork {
  FlowRecords records;             // in load order, ids exact to 64 bits
  bool has_lengths = false;
  std::vector<ReachValue> lengths;  // km, in the source's reach order
  bool has_areas = false;
  std::vector<ReachValue> areas;    // km², in the source's reach order
  NativeReport report;
  // With NativeOptions::number_links, where the reader numbered every
  // link's ends (each a reach of the source, or 0) and no reach stands
  // twice: row r is reach row_ids[r], and record i runs from row
  // from_row[i] - 1 to row to_row[i] - 1, 0 naming reach 0. Else 0 rows.
  size_t rows = 0;
  std::unique_ptr<int64_t[]> row_ids;
  std::unique_ptr<uint32_t[]> from_row, to_row;
};

// The rows of `network` as build_network_from_rows takes them.
inline RowLinks row_links_of(const NativeNetwork &network) {
  RowLinks rows;
  rows.ids = network.row_ids.get();
  rows.rows = network.rows;
  rows.from_row = network.from_row.get();
  rows.to_row = network.to_row.get();
  return rows;
}

// Whether this build reads native sources: false when built without GDAL.
bool native_reader_available();

// The name that --format takes for `format` ("auto", "nhdplusv2", ...).
const char *native_format_name(NativeFormat format);

// Sets `format` from its name. Returns false for an unknown name.
bool parse_native_format(const std::string &name, NativeFormat &format);

// Every name parse_native_format takes, separated by ", ".
std::string native_format_names();

// Whether `path` is read as a native source rather than a flow table: a
// file whose extension only sources have (.gpkg, .shp, .dbf, .nc, .gdb,
// .geojson, .json, .fgb, .sqlite, .gml, .parquet, in any case), a File
// Geodatabase folder, or a folder holding an NHDPlusV2 distribution
// (NHDPlusAttributes) or shapefiles or dBASE tables. Anything else (dflow.txt, a .csv, a pipe) is a flow table unless
// its layout is named. Reads no file and needs no GDAL.
bool names_native_source(const std::string &path);

// A part of a table's text: `size` bytes at `bytes`.
struct TextPiece {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
};

// A table's text in pieces that follow one another, the header line first:
// the text is their concatenation. Written piece by piece, a large table is
// never copied into one string.
using TextPieces = std::vector<TextPiece>;

// A piece holding a copy of `text`. Throws std::bad_alloc.
TextPiece text_piece(const std::string &text);

// The flow table as import writes dflow.txt: the header
// "from_id,to_id,branch_level,flow_code", the links in load order, CR LF
// line ends.
std::string flow_table_text(const FlowRecords &records);

// A table of one value per reach as import writes lengths.txt and
// areas.txt: the `header` line, then "id,value" rows in the order of
// `values`, the values in their shortest exact form, CR LF line ends.
std::string reach_values_text(const char *header, const std::vector<ReachValue> &values);

// flow_table_text in pieces, formatted on the worker threads. Throws std::bad_alloc.
TextPieces flow_table_pieces(const FlowRecords &records);

// reach_values_text in pieces, formatted on the worker threads. Throws std::bad_alloc.
TextPieces reach_values_pieces(const char *header, const std::vector<ReachValue> &values);

// Where a table's text goes: given its pieces in order, one at a time.
class TextSink {
 public:
  virtual ~TextSink() = default;
  // Takes the next `size` bytes of the text; false when they could not be
  // taken (the rest of the text is then not given).
  virtual bool write(const char *bytes, size_t size) = 0;
};

// A table for write_tables: with `values`, the table of one value per
// reach under `header` (as reach_values_text); else the flow table of
// `records` (as flow_table_text). Its text goes to `sink`.
struct TableToWrite {
  const FlowRecords *records = nullptr;
  const char *header = nullptr;
  const std::vector<ReachValue> *values = nullptr;
  TextSink *sink = nullptr;
};

// Gives each table's text to its sink, formatted in slices on the worker
// threads into a few buffers used again and again: each table's slices go
// to its sink in order while later ones are formatted, so that no table's
// text is ever held whole. Returns false when a sink refused a piece (the
// other tables are given whole). Throws std::bad_alloc.
bool write_tables(const std::vector<TableToWrite> &tables);

// The pieces joined into one text.
std::string joined_text(const TextPieces &pieces);

// Reads the source at `path` (a file, a file held in GDAL's memory under
// /vsimem/, or a folder such as a File Geodatabase or an NHDPlusV2
// distribution folder) into `network`.
// Returns true, or false with `error` set to one line saying why and
// `network` empty: the source cannot be opened or read in full, matches no
// layout (the layers and fields it holds are listed), lacks a needed field,
// holds a null or inexact id or to-id, a null length or area, or no link.
// Never throws but std::bad_alloc.
bool read_native_network(const std::string &path, const NativeOptions &options,
                         NativeNetwork &network, std::string &error);

// One field of a source's reaches, as read_reach_field reads it.
struct ReachField {
  std::string layer, field;            // where it was read, as the layer spells them
  std::vector<int64_t> ids;            // the reaches, in the layer's order
  std::vector<double> numbers;         // read as numbers: NaN for a null (or a NaN)
  std::vector<std::string> texts;      // read as texts: empty for a null
  bool missing = false;                // no reach layer holds the field
};

// Reads `field` (in any case) of every reach of the source at `path`, which
// read_native_network read with `options` into `report`: from the first of
// the layers it read the network from (then an NHDFlowline layer beside,
// as an NHDPlusV2 distribution and NHDPlus HR hold) that holds the
// layout's reach id and the field. Numbers, or with `as_text` texts (a
// number as its shortest exact form). Returns false with `error` set: with
// `values.missing` when no such layer holds the field (`error` lists the
// fields they hold), else when the source cannot be read, an id is null or
// inexact, or a weight is not a number. Never throws but std::bad_alloc.
bool read_reach_field(const std::string &path, const NativeOptions &options, const NativeReport &report,
                      const std::string &field, bool as_text, ReachField &values, std::string &error);

#endif  // MARVOT_NATIVE_NATIVE_H_
