// The options every command shares for writing its rows as map layers,
// and the writing itself through the whole-file replacement.
#include <filesystem>

#include "toolkit.h"

// Takes --format, --geometry and --geometry-id from a command's arguments, checks them against its
// other options, and writes the rows joined to their flowlines. A command offers each argument to
// take_layer_option, calls check_layer_options once all are read, and calls write_result_layer
// when it has the rows. The check also fills in the default geometry source, which the writing
// then uses as it stands. The writers fill one LayerReport, which becomes warnings only after a
// successful write.
const char kLayerOptionsUsage[] =
    "  --format csv|geojson|gpkg  csv (the default) writes the rows; geojson\n"
    "                     (RFC 7946, WGS 84 longitude/latitude) and gpkg (a\n"
    "                     GeoPackage in the source's CRS; needs --out) write\n"
    "                     the reached flowlines of --geometry with the rows'\n"
    "                     columns and their row number, in the source's order\n"
    "  --geometry SOURCE  the flowlines: a source GDAL opens (NHDPlusV2\n"
    "                     GeoPackage, NHDPlus HR gdb, MERIT or NHD shapefile);\n"
    "                     --table SOURCE's own by default\n"
    "  --geometry-id FIELD  its id field (found from COMID, NHDPlusID,\n"
    "                     HYRIV_ID, LINKNO, link when not given)\n";

// Returns 0 when the argument is none of these three options, so that the caller can try its own,
// 1 when it was taken, and otherwise the status of a usage error already reported.
int take_layer_option(const char *command, int argc, char **argv, int &i, LayerOptions &options) {
  static const char *const kNames[] = {"--format", "--geometry", "--geometry-id"};
  std::string name, value;
  const int took = take_any_option(argc, argv, i, kNames, name, value);
  if (took == 0) return 0;
  if (took == -1) return usage_error(command, name + " needs a value");
  if (name == "--format") {
    if (options.has_format) return usage_error(command, "--format given twice");
    // The format alone cannot show a repeat, as csv is also the default: the flag lets "--format
    // csv --format gpkg" be refused.
    options.has_format = true;
    if (value == "csv") options.format = RowFormat::kCsv;
    else if (value == "geojson") options.format = RowFormat::kGeoJson;
    else if (value == "gpkg") options.format = RowFormat::kGeoPackage;
    else return usage_error(command, "--format is csv, geojson or gpkg, found " + ::quoted(value));
    return 1;
  }
  // Both remaining options go through the same checks by way of this reference. An empty slot
  // means not given yet, which is why an empty value is refused below: stored, it would look like
  // an option never seen.
  std::string &slot = name == "--geometry" ? options.geometry : options.geometry_id;
  if (!slot.empty()) return usage_error(command, name + " given twice");
  if (value.empty()) return usage_error(command, name + " needs a value");
  slot = value;
  return 1;
}

// Returns -1 when the command may go on, which no exit status can be mistaken for; any other value
// is the status to end with. `source` is the command's own table source, empty when it has none.
int check_layer_options(const char *command, LayerOptions &options, const std::string &out,
                        const std::string &source, std::vector<NamedInput> &inputs) {
  // With csv no geometry is read, so a geometry option is refused rather than silently ignored.
  if (options.format == RowFormat::kCsv) {
    if (!options.geometry.empty() || !options.geometry_id.empty())
      return usage_error(command, "--geometry goes with --format geojson or gpkg");
    return -1;
  }
  if (!result_layers_available()) return trouble(command, "built without GDAL");
  // From here on options.geometry is the source that will be read, whether named or taken from the
  // table; the input list and the writers rely on it being filled.
  if (options.geometry.empty()) options.geometry = source;
  if (options.geometry.empty())
    return usage_error(command, "--format geojson and gpkg need --geometry SOURCE, or --table SOURCE");
  if (options.format == RowFormat::kGeoPackage && out.empty())
    return usage_error(command, "--format gpkg needs --out PATH");
  // Added to the caller's list of inputs, defaulted or not, so that the caller can hold its output
  // path against it before creating anything.
  inputs.push_back({"the geometry source", options.geometry});
  return -1;
}

namespace {

// These are warnings only: they go to stderr, apart from rows written to standard output, and
// leave the exit status as it is.
void warn_of_gaps(const char *command, const LayerOptions &options, const LayerReport &report) {
  if (report.crs_unknown)
    std::fprintf(stderr,
                 "marvot-navigate %s: warning: layer %s of %s names no CRS: its coordinates are "
                 "written as they stand, taken as WGS 84 longitude/latitude\n",
                 command, report.layer.c_str(), options.geometry.c_str());
  if (report.rows_without_flowline > 0)
    std::fprintf(stderr,
                 "marvot-navigate %s: warning: %lld %s no flowline in layer %s of %s (the first, "
                 "reach %lld): not written\n",
                 command, static_cast<long long>(report.rows_without_flowline),
                 report.rows_without_flowline == 1 ? "row has" : "rows have", report.layer.c_str(),
                 options.geometry.c_str(), static_cast<long long>(report.first_without_flowline));
  if (report.repeated_flowlines > 0)
    std::fprintf(stderr,
                 "marvot-navigate %s: warning: %lld %s of layer %s repeat the %s of one written "
                 "before: passed over\n",
                 command, static_cast<long long>(report.repeated_flowlines),
                 report.repeated_flowlines == 1 ? "feature" : "features", report.layer.c_str(),
                 report.id_field.c_str());
}

// An empty path stands for standard output, which needs a name of its own in the messages.
std::string written_name(const std::string &out) {
  return out.empty() ? std::string("standard output") : out;
}

int write_geojson(const char *command, const LayerRequest &request, const ResultRows &rows,
                  const std::string &out, LayerReport &report) {
  CommandOutput output;
  if (const int e = output.open(out)) return trouble(command, cannot("create", "output file", out, e));
  // Returning false once the output has an error tells the layer writer to stop, instead of
  // formatting features that can no longer be written.
  const auto put = [&output](const char *bytes, size_t n) {
    output.write(bytes, n);
    return output.error() == 0;
  };
  std::string error;
  if (!write_geojson_layer(request, rows, put, report, error)) {
    // A failed write also makes write_geojson_layer fail, through `put`. The output's own error is
    // therefore asked for first, as it is the cause; without one, the fault lies with the layer
    // and `error` describes it.
    if (output.error() != 0)
      return trouble(command, "cannot write " + written_name(out) + ": " + system_error_text(output.error()));
    return trouble(command, error);
  }
  // Some errors show only when the output is completed, so success is not reported before this
  // call.
  if (const int reason = output.finish())
    return trouble(command, "cannot write " + written_name(out) + ": " + system_error_text(reason));
  return 0;
}

// GDAL creates the GeoPackage itself, and will not over a file: it gets the
// replacement's temporary name once the placeholder is gone, so that an
// interrupt still removes what stands there and the rename puts it in place.
int write_geopackage(const char *command, const LayerRequest &request, const ResultRows &rows,
                     const std::string &out, LayerReport &report) {
  Replacement file;
  if (const int e = begin_replacement(out, file)) return trouble(command, cannot("create", "output file", out, e));
  // No temporary name means that the target cannot be replaced by a rename. GeoJSON can still be
  // streamed to such a target, but GDAL needs a file path to create the GeoPackage at.
  if (file.temporary.empty()) {
    abandon_replacement(file);
    return trouble(command, "--out " + out + " is no regular file: a GeoPackage cannot be written to it");
  }
  std::error_code failed;
  // Read before the placeholder is removed, because GDAL then creates a new file with permissions
  // of its own; these are put back on it before the rename.
  const auto permissions = std::filesystem::status(file.temporary, failed).permissions();
  std::filesystem::remove(file.temporary, failed);
  std::string error;
  if (!write_geopackage_layer(request, rows, file.temporary, report, error)) {
    abandon_replacement(file);
    return trouble(command, error);
  }
  std::filesystem::permissions(file.temporary, permissions, failed);
  // The rename comes last, so that the target's name never shows a half-written GeoPackage.
  if (const int reason = commit_replacement(file))
    return trouble(command, "cannot write " + out + ": " + system_error_text(reason));
  return 0;
}

}  // namespace

// Any format but kGeoPackage is written as GeoJSON here, so a command must handle csv itself and
// not call this for it.
int write_result_layer(const char *command, const LayerOptions &options, const ResultRows &rows,
                       const std::string &out) {
  LayerRequest request;
  request.geometry = options.geometry;
  request.id_field = options.geometry_id;
  LayerReport report;
  const int status = options.format == RowFormat::kGeoPackage
                         ? write_geopackage(command, request, rows, out, report)
                         : write_geojson(command, request, rows, out, report);
  if (status == 0) warn_of_gaps(command, options, report);
  return status;
}
