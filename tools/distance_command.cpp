// marvot-navigate distance and nearest: how far each reach lies up or down
// from each start, and which targets are nearest to each start, on one
// flow table loaded once, with the lengths of its reaches beside it.
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>

#include "platform/console.h"
#include "distance/distance.h"
#include "table_source.h"
#include "toolkit.h"

namespace {

// Answers both the distance and the nearest command, which share one option set and differ by the
// command's name. read_arguments fills a DistanceOptions, checks that the output names no input
// before it reads a starts or targets file, and returns -1 when the work can go on. run then loads
// the network and any lengths, and either streams CSV rows through Rows into a CommandOutput or
// holds all rows in memory for a map layer. Distance walks from one start after another, while
// nearest passes all starts and targets to a single call.
const char kDistanceUsage[] =
    "usage: marvot-navigate distance --table PATH --direction up|down\n"
    "                                (--starts PATH | --reach ID)... [--lengths PATH]\n"
    "                                [--max DISTANCE] [--missing-length zero] [--out PATH]\n"
    "       marvot-navigate nearest  --table PATH --direction up|down --targets PATH\n"
    "                                (--starts PATH | --reach ID)... [--k N] [--lengths PATH]\n"
    "                                [--max DISTANCE] [--missing-length zero] [--out PATH]\n"
    "\n"
    "distance writes, for each start, every reach whose distance up or down\n"
    "from it is at most --max, nearest first, ties by id: start_id,com_id,distance.\n"
    "nearest writes, for each start, its --k (1) nearest targets in that\n"
    "direction within --max: start_id,target_id,distance; a start with none\n"
    "gets one row with target_id and distance empty. A start that is a target\n"
    "is its own nearest, at 0. All starts are answered in one pass.\n"
    "\n"
    "The distance of a reach is the least total, over every chain of 709 and\n"
    "714 links from the start to it (every divergence, braid and minor path),\n"
    "of the lengths of the reaches the chain leaves: the start is at 0, its\n"
    "neighbours at its length. The first reach past --max is not written.\n"
    "\n"
    "  --table PATH       the flow table, by the loading rules of dflow.txt;\n"
    "                     ids are read as signed 64-bit\n"
    "  --lengths PATH     the lengths table: a header reach_id,length, then one\n"
    "                     row per reach (any unit); without it every reach is\n"
    "                     1 long, so distances count reaches. Ids it holds that\n"
    "                     the network does not are counted and reported\n"
    "  --missing-length zero  a reach with no length, a negative length or a\n"
    "                     non-number gets 0 and a warning instead of an error\n"
    "  --starts PATH      a file of start reaches, one per line (blank lines\n"
    "                     passed over); --reach ID one start; both repeatable,\n"
    "                     and the rows follow the order given\n"
    "  --targets PATH     the target reaches of nearest, in the same form\n"
    "  --direction up|down  where each start looks\n"
    "  --max DISTANCE     the largest distance written (no limit by default)\n"
    "  --k N              nearest: targets a start gets at most (1)\n"
    "  --out PATH         where the rows go (standard output by default)\n"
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
    "  --lengths source  the source's own lengths (km)\n"
    "\n"
    "Distances are written in the shortest form that reads back as the same\n"
    "double. Example, from the folder of the source tree:\n"
    "  marvot-navigate distance --table examples/walker/dflow.txt \\\n"
    "      --reach 5329303 --direction up --max 2\n"
    "\n"
    "--out never names an input (the flow table, the lengths table, a starts\n"
    "or targets file, through any link): that is refused before anything is\n"
    "written. The rows go to a temporary file beside it, renamed over it once\n"
    "whole: a command that fails or is interrupted leaves the old file as it was.\n"
    "\n"
    "Exit status:\n"
    "  0   done\n"
    "  2   trouble: a file cannot be opened, read or written, a table holds no\n"
    "      record, the lengths table has an error, --out names an input, out\n"
    "      of memory (standard error says which, with the system's reason)\n"
    "  64  usage error\n";

// Filled by read_arguments and only read after that. The text in command decides between the two
// commands wherever they differ. An empty lengths means that no lengths were asked for, and an
// empty out means standard output.
struct DistanceOptions {
  const char *command;
  std::string table, lengths, out;
  std::vector<int64_t> starts, targets;
  Direction direction = Direction::kDown;
  bool has_direction = false;
  // Infinity stands for no limit, so the walks need no separate flag for a missing --max.
  double max_distance = std::numeric_limits<double>::infinity();
  uint32_t k = 1;
  LengthRules rules;
  SourceOptions source;
  LayerOptions layers;
};

// Accepts a number only if it uses up the whole text: "2.5" passes, while "2km", "+2", "-1", "nan"
// and the empty text fail. "inf" passes and means the same as no limit; "1e999" is out of range
// for a double and fails.
bool read_number(const std::string &text, double &value) {
  const char *end = text.data() + text.size();
  const auto parsed = std::from_chars(text.data(), end, value);
  return !text.empty() && parsed.ec == std::errc() && parsed.ptr == end && !std::isnan(value) &&
         value >= 0;
}

// Works in two passes. The first reads the words and only remembers the starts and targets; the
// second, after the output has been checked against the inputs, opens the files and parses the
// ids. Returns -1 when the options are complete; help, usage errors and trouble return their exit
// status instead.
int read_arguments(int argc, char **argv, DistanceOptions &o) {
  const bool nearest = std::string(o.command) == "nearest";
  static const char *const kOptions[] = {"--table", "--lengths", "--starts", "--reach", "--targets",
                                         "--direction", "--max", "--missing-length", "--k", "--out"};
  // Kept in the order given because the rows follow it: --starts a --reach 7 --starts b yields the
  // reaches of a, then 7, then those of b.
  std::vector<std::pair<std::string, std::string>> sources;  // (option, value), in order
  // Needed to notice a repeat, since the default values of these options are also values that a
  // user may give.
  bool has_max = false, has_k = false, has_missing_length = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // Answered as soon as it is met, so help works without --table or --direction; an error in an
    // earlier word still comes first.
    if (arg == "--help" || arg == "-h")
      return print_to_stdout(o.command, (std::string(kDistanceUsage) + "\nMap layers (nearest: the\n"
                                         "flowline of each target found):\n" + kLayerOptionsUsage).c_str());
    // The table and layer options get the first look at each word. 0 means the word is none of
    // theirs and falls through to kOptions, 1 means it was taken, and another value ends the
    // reading as the result.
    if (const int took = take_table_option(o.command, argc, argv, i, o.source, o.layers)) {
      if (took != 1) return took;
      continue;
    }
    std::string name, value;
    if (!take_command_option(o.command, argc, argv, i, kOptions, name, value)) return kUsageError;
    // The three options that hold one path share the checks below; for the other names this stays
    // null.
    std::string *path = name == "--table" ? &o.table : name == "--lengths" ? &o.lengths
                        : name == "--out" ? &o.out : nullptr;
    if (path != nullptr) {
      if (!path->empty()) return usage_error(o.command, name + " given twice");
      // An empty path already means "not given", so "--out=" is refused here; otherwise it would
      // quietly select standard output and a second --out would not be seen as a repeat.
      if (value.empty()) return usage_error(o.command, name + " needs a path");
      *path = value;
    } else if (name == "--starts" || name == "--reach" || name == "--targets") {
      if (name == "--targets" && !nearest)
        return usage_error(o.command, "--targets belongs to nearest");
      sources.push_back({name, value});
    } else if (name == "--direction") {
      if (o.has_direction) return usage_error(o.command, "--direction given twice");
      if (value != "up" && value != "down")
        return usage_error(o.command, "--direction is up or down, found " + quoted(value));
      o.direction = value == "up" ? Direction::kUp : Direction::kDown;
      o.has_direction = true;
    } else if (name == "--max") {
      if (has_max) return usage_error(o.command, "--max given twice");
      has_max = true;
      if (!read_number(value, o.max_distance))
        return usage_error(o.command, "--max expects a distance of 0 or more, found " + quoted(value));
    } else if (name == "--missing-length") {
      if (has_missing_length) return usage_error(o.command, "--missing-length given twice");
      has_missing_length = true;
      if (value != "zero") return usage_error(o.command, "--missing-length takes zero, found " + quoted(value));
      o.rules.missing_as_zero = true;
    } else if (name == "--k") {
      unsigned long k = 0;
      // The result is judged only after the checks for the wrong command and for a repeat, so
      // those messages come first. A sign, trailing letters or a value too large for the type all
      // fail: "5x" stops at the x, short of the end.
      const auto parsed = std::from_chars(value.data(), value.data() + value.size(), k);
      if (!nearest) return usage_error(o.command, "--k belongs to nearest");
      if (has_k) return usage_error(o.command, "--k given twice");
      has_k = true;
      if (parsed.ec != std::errc() || parsed.ptr != value.data() + value.size() || k == 0 ||
          k > 1000)
        return usage_error(o.command, "--k expects a count from 1 to 1000, found " + quoted(value));
      // Cannot lose digits, as k is between 1 and 1000 here.
      o.k = static_cast<uint32_t>(k);
    }
  }
  if (o.table.empty()) return usage_error(o.command, "--table is required");
  if (!o.has_direction) return usage_error(o.command, "--direction is required");
  if (finish_source_options(o.command, o.source) != 0) return kUsageError;
  const bool from_source = reads_as_source(o.table, o.source);
  // Collects each path that will be read, with the role it is called by in a message, for the
  // check against --out. A new option that reads a file has to be added here too, or its file
  // could be replaced by the output.
  std::vector<NamedInput> inputs = {{from_source ? "the source" : "the flow table", o.table}};
  // Lengths taken from the source itself are no file of their own, and the source is already in
  // the list.
  if (!o.lengths.empty() && !names_source_values(o.lengths, o.table, o.source))
    inputs.push_back({"the lengths table", o.lengths});
  for (const auto &[name, value] : sources) {
    if (name == "--starts") inputs.push_back({"the starts file", value});
    if (name == "--targets") inputs.push_back({"the targets file", value});
  }
  // A negative status means that the layer options are in order and the reading goes on; 0 or more
  // ends the command with that status.
  if (const int status = check_layer_options(o.command, o.layers, o.out,
                                          from_source ? o.table : std::string(), inputs); status >= 0)
    return status;
  // Before anything is read or created: the output never replaces an input.
  if (output_names_an_input(o.command, o.out, inputs)) return kTrouble;
  // These record that an option was given, not how many ids it brought.
  bool has_starts = false, has_targets = false;
  for (const auto &[name, value] : sources) {
    // Starts from files and from --reach go into the same vector, one after another; targets have
    // their own.
    std::vector<int64_t> &into = name == "--targets" ? o.targets : o.starts;
    (name == "--targets" ? has_targets : has_starts) = true;
    if (name != "--reach") {
      std::string error;
      const int read =
          read_starts(value, into, error, 64, name == "--targets" ? "targets file" : "starts file");
      // A file that cannot be read is trouble (exit 2), while other failures of read_starts count
      // as usage errors (exit 64).
      if (read == kTrouble) return trouble(o.command, error);
      if (read != 0) return usage_error(o.command, error);
      continue;
    }
    int64_t start = 0;
    const StartLine kind = parse_start(value, start, 64);
    if (kind != StartLine::kReach)
      return usage_error(o.command, "--reach expects a 64-bit reach id, found " + quoted(value));
    // Added without a look for duplicates: --reach 7 --reach 7 gives two starts, each with its own
    // rows.
    into.push_back(start);
  }
  if (!has_starts) return usage_error(o.command, "give --starts PATH or --reach ID");
  if (nearest && !has_targets) return usage_error(o.command, "--targets is required");
  return -1;
}

// Rows go out through one buffer; distances in their shortest exact form.
struct Rows {
  // Held by reference, so the CommandOutput must outlive the Rows. What is still in buffer is not
  // written when a Rows goes away; run has to call flush before it finishes the output.
  CommandOutput &out;
  std::string buffer;
  // Returns no status: the output keeps its first error and ignores later writes, and finish_for
  // reports it at the end. The walks therefore run on after a failed write.
  void flush() {
    out.write(buffer.data(), buffer.size());
    buffer.clear();
  }
  template <class T>
  void append(T value) {
    // A signed 64-bit id takes at most 20 characters and the shortest form of a double at most 24,
    // so to_chars always fits and its error code need not be tested.
    char text[40];
    buffer.append(text, std::to_chars(text, text + sizeof text, value).ptr);
  }
  // A null reach marks a start with no target and leaves both later fields empty: start 7 gives
  // "7,,", whereas reach 12 at 3.5 gives "7,12,3.5". The distance passed with a null reach is
  // ignored.
  void put(int64_t start, const int64_t *reach, double distance) {
    append(start);
    buffer += ',';
    if (reach != nullptr) append(*reach);
    buffer += ',';
    if (reach != nullptr) append(distance);
    buffer += '\n';
    // Writes in blocks of about 64 KB rather than a call per row; the buffer may pass the mark by
    // part of one row.
    if (buffer.size() >= (1u << 16)) flush();
  }
};

// A progress line on a terminal, once the rows have taken a second.
struct Progress {
  const char *command;
  bool enabled;
  std::chrono::steady_clock::time_point begin = std::chrono::steady_clock::now();
  // Computed from begin, so it must stay declared after it: members are initialised in the order
  // of declaration.
  std::chrono::steady_clock::time_point next = begin + std::chrono::seconds(1);
  bool shown = false;
  // Prints nothing in the first second and then at most one line every 200 ms, each over the last
  // by its carriage return. The call with done equal to total skips the wait so that the line ends
  // with a newline, but only if a line was shown; a quick command leaves no trace.
  void show(size_t done, size_t total) {
    if (!enabled) return;
    const auto now = std::chrono::steady_clock::now();
    if (done < total && now < next) return;
    if (done == total && !shown) return;
    next = now + std::chrono::milliseconds(200);
    shown = true;
    std::fprintf(stderr, "\r%s: %zu of %zu starts, %.1f s%s", command, done, total,
                 std::chrono::duration<double>(now - begin).count(), done == total ? "\n" : "");
  }
};

// Reads the lengths table and says on standard error what it found.
// Returns false when it has an error.
bool read_lengths(const DistanceOptions &o, const CommandTable &table, const Network &net,
                  ReachLengths &lengths) {
  // Read here, so that a file that cannot be opened is told with its reason.
  std::string text;
  // The lengths come either from the source already loaded into table or from a file of their own;
  // label names whichever it is in the messages below.
  const bool from_source = names_source_values(o.lengths, o.table, o.source);
  const std::string label = from_source ? "the lengths of " + o.table : o.lengths;
  if (from_source && source_values_held(o.command, table, "lengths") != 0) return false;
  if (!from_source) {
    int reason = 0;
    const LoadStatus read = read_text_file(o.lengths, text, reason);
    if (read != LoadStatus::kLoaded) {
      trouble(o.command, cannot(read == LoadStatus::kNotOpened ? "open" : "read", "lengths table",
                                o.lengths, reason));
      return false;
    }
  }
  if (!(from_source ? source_reach_lengths(table, net, o.rules, lengths)
                    : read_reach_lengths(text.data(), text.size(), net, o.rules, lengths))) {
    trouble(o.command, label + ": " + lengths.error);
    return false;
  }
  for (const std::string &w : lengths.warnings)
    std::fprintf(stderr, "marvot-navigate %s: %s: warning: %s\n", o.command, label.c_str(), w.c_str());
  // Not each zeroed reach need have a warning of its own, so the rest are given as a count: 120
  // zeroed with 20 warnings printed leaves "100 more".
  if (lengths.zeroed > static_cast<int64_t>(lengths.warnings.size()))
    std::fprintf(stderr, "marvot-navigate %s: %s: %lld more reaches taken as 0\n", o.command,
                 label.c_str(),
                 static_cast<long long>(lengths.zeroed - static_cast<int64_t>(lengths.warnings.size())));
  // Ids that the network lacks are reported without failing the command; the first one and its
  // line help to find them in the table.
  if (lengths.unknown_ids > 0)
    std::fprintf(stderr,
                 "marvot-navigate %s: %s: %lld %s no reach of the network (the first, %lld, on "
                 "line %lld)\n",
                 o.command, label.c_str(), static_cast<long long>(lengths.unknown_ids),
                 lengths.unknown_ids == 1 ? "id is" : "ids are",
                 static_cast<long long>(lengths.first_unknown_id),
                 static_cast<long long>(lengths.first_unknown_line));
  return true;
}

// The arrival bits of the network, found once the walks so far have
// reached enough reaches that the rest will likely repay them: finding them
// reads every reach of the network twice, while a walk with them saves a
// little on each reach it reaches. A command of a few short walks never
// finds them; its answers are the same either way.
class WalkArrivals {
 public:
  explicit WalkArrivals(const Network &net) : net_(net) {}

  // The bits for the next walk, or null while they would not yet pay.
  const ArrivalBits *next() {
    // The test runs before each walk until the bits are built, and they are built once. With
    // 3,200,000 slots the mark is 100,000 reaches; with fewer than 32 slots the division gives 0,
    // so the first call builds them.
    if (!built_ && reached_ >= net_.slots / kShareOfTheNetwork) {
      build_arrival_bits(net_, worker_count(), bits_);
      built_ = true;
    }
    // Points into this object, so the pointer is good only while the WalkArrivals lives.
    return built_ ? &bits_ : nullptr;
  }

  // Counts the reaches that the last walk reached.
  void walked(size_t reached) { reached_ += reached; }

 private:
  // Found at 3M reaches in 4 to 9 ms, they save some 50 ns a reach reached,
  // so pay back over about a 25th of the network: once the walks so far
  // have reached a 32nd, those to come are likely to reach that much more.
  static constexpr uint32_t kShareOfTheNetwork = 32;
  const Network &net_;
  ArrivalBits bits_;
  // A sum over walks, not a count of distinct reaches: one reached from two starts counts twice,
  // as each walk pays for it again.
  size_t reached_ = 0;
  bool built_ = false;
};

// Walks from every start in turn, with the arrival bits once they pay, and
// hands each start's reaches and distances to put(start, ids, distances).
template <class Put>
void walk_every_start(const DistanceOptions &o, const Network &net, const double *length, Put &&put) {
  // The state and both vectors are declared outside the loop so that their memory can serve one
  // walk after another.
  DistanceState state;
  std::vector<int64_t> ids;
  std::vector<double> distances;
  WalkArrivals arrivals(net);
  Progress progress{o.command, stderr_is_terminal()};
  for (size_t s = 0; s < o.starts.size(); ++s) {
    // next() is asked before the walk and walked() told after it, so the choice to use the bits
    // rests on earlier walks alone.
    distances_from_id(net, length, o.starts[s], o.direction, o.max_distance, state, ids, distances, {},
                      arrivals.next());
    arrivals.walked(ids.size());
    // The vectors are used again for the next start, so put must copy whatever it wants to keep.
    put(o.starts[s], ids, distances);
    progress.show(s + 1, o.starts.size());
  }
}

// Hands on each start's rows as soon as its walk ends, so the whole result is never held here. The
// header is assigned to the buffer, not appended, so this must come before any other row; with no
// starts the header is all that is written.
void write_distances(const DistanceOptions &o, const Network &net, const double *length, Rows &rows) {
  rows.buffer = "start_id,com_id,distance\n";
  walk_every_start(o, net, length,
                   [&](int64_t start, const std::vector<int64_t> &ids, const std::vector<double> &distances) {
                     for (size_t i = 0; i < ids.size(); ++i) rows.put(start, &ids[i], distances[i]);
                   });
}

// The nearest targets of every start, as the options ask.
void answer_nearest(const DistanceOptions &o, const Network &net, const double *length, NearestAnswers &a) {
  NearestQuery query;
  query.direction = o.direction;
  query.max_distance = o.max_distance;
  query.k = o.k;
  // One call answers all the starts, and the answers come back in the order of o.starts, which the
  // callers rely on when they index by start.
  nearest_targets(net, length, o.starts.data(), o.starts.size(), o.targets.data(), o.targets.size(),
                  query, a);
}

void write_nearest(const DistanceOptions &o, const Network &net, const double *length, Rows &rows) {
  rows.buffer = "start_id,target_id,distance\n";
  NearestAnswers a;
  answer_nearest(o, net, length, a);
  for (size_t s = 0; s < o.starts.size(); ++s) {
    // The targets of start s are the entries from offset[s] up to, but not including, offset[s +
    // 1], so offset has one entry more than there are starts. Offsets 0, 2, 2, 3 give the first
    // start entries 0 and 1, the second none and the third entry 2.
    const size_t begin = static_cast<size_t>(a.offset[s]), end = static_cast<size_t>(a.offset[s + 1]);
    // Keeps at least one row for each start, so that a start without a target can be told from one
    // that was not asked about.
    if (begin == end) rows.put(o.starts[s], nullptr, 0);
    for (size_t i = begin; i < end; ++i) rows.put(o.starts[s], &a.target[i], a.distance[i]);
  }
}

// The rows held for a map layer: for distance the reach reached, for
// nearest the target found (a start with none has no row: it reached no flowline).
struct HeldRows {
  // Row i is made of start[i], reach[i] and distance[i], so the three vectors must grow together.
  std::vector<int64_t> start, reach;
  std::vector<double> distance;
  int64_t starts_without_target = 0;
};

// Copies each walk's result before the next walk reuses the vectors. The whole result stays in
// memory, so many starts with no --max can make it large.
void hold_distances(const DistanceOptions &o, const Network &net, const double *length, HeldRows &rows) {
  walk_every_start(o, net, length,
                   [&](int64_t start, const std::vector<int64_t> &ids, const std::vector<double> &distances) {
                     rows.start.insert(rows.start.end(), ids.size(), start);
                     rows.reach.insert(rows.reach.end(), ids.begin(), ids.end());
                     rows.distance.insert(rows.distance.end(), distances.begin(), distances.end());
                   });
}

// Reads the offsets as write_nearest does, but a start with no target adds to a count instead of
// making a row; its inserts below are then of zero length.
void hold_nearest(const DistanceOptions &o, const Network &net, const double *length, HeldRows &rows) {
  NearestAnswers a;
  answer_nearest(o, net, length, a);
  for (size_t s = 0; s < o.starts.size(); ++s) {
    const size_t begin = static_cast<size_t>(a.offset[s]), end = static_cast<size_t>(a.offset[s + 1]);
    if (begin == end) ++rows.starts_without_target;
    rows.start.insert(rows.start.end(), end - begin, o.starts[s]);
    rows.reach.insert(rows.reach.end(), a.target.begin() + static_cast<std::ptrdiff_t>(begin),
                      a.target.begin() + static_cast<std::ptrdiff_t>(end));
    rows.distance.insert(rows.distance.end(), a.distance.begin() + static_cast<std::ptrdiff_t>(begin),
                         a.distance.begin() + static_cast<std::ptrdiff_t>(end));
  }
}

int write_layer(const DistanceOptions &o, const Network &net, const double *length) {
  const bool nearest = std::string(o.command) == "nearest";
  HeldRows held;
  // All rows are gathered before the layer is written, because rows.count and the two callbacks
  // need them by index.
  if (nearest) hold_nearest(o, net, length, held);
  else hold_distances(o, net, length, held);
  ResultRows rows;
  rows.fields = {{"start_id", LayerFieldType::kInteger},
                 {nearest ? "target_id" : "com_id", LayerFieldType::kInteger},
                 {"distance", LayerFieldType::kReal}};
  rows.count = held.reach.size();
  // Both callbacks refer to held, so it has to live until write_result_layer returns. The key is
  // the reach reached or the target found, not the start.
  rows.key = [&held](size_t i) { return held.reach[i]; };
  // The cells follow the order of rows.fields, and each sets the member that matches its field's
  // type; a change to one list needs the same change in the other.
  rows.values = [&held](size_t i, LayerValue *cells) {
    cells[0].integer = held.start[i];
    cells[1].integer = held.reach[i];
    cells[2].real = held.distance[i];
  };
  if (const int status = write_result_layer(o.command, o.layers, rows, o.out)) return status;
  // Said only after the layer was written, since these starts leave no trace in it, unlike the row
  // with empty fields that CSV gives them.
  if (held.starts_without_target > 0)
    std::fprintf(stderr, "marvot-navigate %s: %lld %s no target within the limit: no feature\n", o.command,
                 static_cast<long long>(held.starts_without_target),
                 held.starts_without_target == 1 ? "start has" : "starts have");
  return 0;
}

// Loads the network first, since the lengths are matched to its reaches, then the lengths, and
// only then creates an output. A failure in loading therefore leaves no output file behind.
int run(const DistanceOptions &o) {
  Network net;
  CommandTable table;
  int id_width = 64;
  if (const int status = load_command_network(o.command, o.table, o.source, id_width, net, table))
    return status;
  ReachLengths lengths;
  if (!o.lengths.empty() && !read_lengths(o, table, net, lengths)) return kTrouble;
  // Points into lengths, which must stay alive and unchanged while the answers are found. Null
  // means that each reach counts as 1 long.
  const double *length = o.lengths.empty() ? nullptr : lengths.length.data();
  // Layers leave here, before the CSV output is opened, because write_layer passes o.out on to be
  // written by its own route.
  if (o.layers.format != RowFormat::kCsv) return write_layer(o, net, length);

  // The rows go to a file beside the output, put in its place once whole.
  CommandOutput out;
  // Opened before the distances are found, so an output that cannot be created is told before the
  // long work starts.
  if (const int e = out.open(o.out)) return trouble(o.command, cannot("create", "output file", o.out, e));
  Rows rows{out, {}};
  if (std::string(o.command) == "nearest") write_nearest(o, net, length, rows);
  else write_distances(o, net, length, rows);
  // Sends the last rows, which have not filled a block; without it a result under 64 KB would come
  // out empty.
  rows.flush();
  // An error from any earlier write shows up here. For a file, this is also where it takes the
  // place of the old one, or is given up if a write failed.
  if (const int status = out.finish_for(o.command, o.out)) return status;
  return 0;
}

}  // namespace

// Serves both command names: the text passed as command is what later selects nearest or distance.
// Only the pointer is stored, so the text must last until the command ends.
int distance_command(const char *command, int argc, char **argv) {
  DistanceOptions options;
  options.command = command;
  return run_command(command, argc, argv, options, read_arguments, run);
}
