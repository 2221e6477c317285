// marvot-navigate import: reads a native network (NHDPlusV2, NHDPlus HR,
// RouteLink, MERIT-Basins, HydroRIVERS, any table GDAL opens) and writes it
// as the flow table, lengths and areas the other commands read, with a
// report of what was read and how.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>

#include "native/native.h"
#include "platform/platform.h"
#include "table_source.h"
#include "toolkit.h"

namespace {

const char kImportUsage[] =
    "usage: marvot-navigate import SOURCE --out DIR [--format NAME]\n"
    "           [--id FIELD | --from FIELD] [--to FIELD] [--divergence FIELD]\n"
    "           [--length FIELD] [--length-unit km|m] [--area FIELD]\n"
    "\n"
    "Reads the river network SOURCE (a file, a File Geodatabase folder or an\n"
    "NHDPlusV2 distribution folder) and writes into DIR:\n"
    "  dflow.txt    the links, readable by drainnavigation, in load order\n"
    "  lengths.txt  reach_id,length in km, where the source has lengths\n"
    "  areas.txt    reach_id,area in km2, where the source has areas\n"
    "  import.txt   the source, layers and fields used, the rules applied,\n"
    "               the counts and every warning\n"
    "The layout is found from the file and its fields; --format names it:\n"
    "  nhdplusv2, plusflow, nhdplushr, routelink, merit, hydrorivers, or\n"
    "  fields with --id/--to (one row a reach) or --from/--to (one row a link).\n"
    "Files are written whole or not at all; no input is overwritten.\n"
    "\n"
    "Exit status:\n"
    "  0   written\n"
    "  2   trouble: the source cannot be read, matches no layout, lacks a\n"
    "      field or holds a null id; an output cannot be written; a build\n"
    "      without GDAL\n"
    "  64  usage error\n";

constexpr char kCommand[] = "import";

struct ImportOptions {
  std::string source, out;
  SourceOptions read;
};

int parse_import(int argc, char **argv, ImportOptions &o, bool &help) {
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      help = true;
      return 0;
    }
    // The layout is --format here, as import has always named it.
    const int took_source = take_source_option(kCommand, argc, argv, i, o.read, "--format");
    if (took_source == kUsageError) return kUsageError;
    if (took_source == 1) continue;
    std::string value;
    const int took = take_option(argc, argv, i, "--out", value);
    if (took == -1 || (took == 1 && value.empty()))
      return usage_error(kCommand, "--out needs a value");
    if (took == 1) {
      if (!o.out.empty()) return usage_error(kCommand, "--out given twice");
      o.out = value;
      continue;
    }
    if (!arg.empty() && arg[0] == '-') return usage_error(kCommand, "unknown option " + arg);
    if (!o.source.empty()) return usage_error(kCommand, "unexpected argument " + ::quoted(arg));
    o.source = arg;
  }
  if (o.source.empty()) return usage_error(kCommand, "no SOURCE given");
  if (o.out.empty()) return usage_error(kCommand, "--out DIR is needed");
  return finish_source_options(kCommand, o.read, "--format");
}

// ---- The files

std::string report_text(const NativeNetwork &network) {
  const NativeReport &r = network.report;
  std::string text = "source: " + r.source + "\r\nformat: " + r.format + "\r\n";
  for (const std::string &line : r.used) text += "read: " + line + "\r\n";
  for (const std::string &rule : r.rules) text += "rule: " + rule + "\r\n";
  const auto count = [&text](const char *what, int64_t n) {
    text += what;
    text += std::to_string(n);
    text += "\r\n";
  };
  count("reaches: ", r.reaches);
  count("links: ", r.links);
  count("starts: ", r.starts);
  count("links at branch level 1: ", r.minor_links);
  count("divergences: ", r.divergences);
  count("outlets: ", r.outlets);
  if (network.has_lengths) count("reaches without length: ", r.without_length);
  text += std::string("lengths.txt: ") + (network.has_lengths ? "written" : "none in the source") +
          "\r\nareas.txt: " + (network.has_areas ? "written" : "none in the source") + "\r\n";
  count("warnings: ", static_cast<int64_t>(r.warnings.size()));
  for (const std::string &warning : r.warnings) text += "warning: " + warning + "\r\n";
  return text;
}

// One output: its final name, what it holds (a table, or the report's
// text in pieces), the temporary file it goes to first and, once written,
// the errno of a failure (0 for none).
struct Output {
  std::filesystem::path path;
  TableToWrite table;  // a table when its records or values are set
  TextPieces text;
  std::filesystem::path temporary;
  int error = 0;
  std::FILE *earlier = nullptr;  // the file an earlier import left there, held while renamed over
  bool is_table() const { return table.records != nullptr || table.values != nullptr; }
};

// A file opened to be written whole, unbuffered: every piece is large, and
// the stream's own buffer would only copy it.
class FileSink : public TextSink {
 public:
  FileSink() = default;
  FileSink(const FileSink &) = delete;
  FileSink &operator=(const FileSink &) = delete;
  // Opens `path`; false with `error` set.
  bool open(const std::filesystem::path &path, int &error) {
    file_ = std::fopen(path.string().c_str(), "wb");
    if (file_ == nullptr) {
      error = errno;
      return false;
    }
    std::setvbuf(file_, nullptr, _IONBF, 0);
    return true;
  }
  ~FileSink() override {
    if (file_ != nullptr) std::fclose(file_);
  }
  bool write(const char *bytes, size_t size) override {
    if (error_ != 0) return false;
    if (std::fwrite(bytes, 1, size, file_) == size) return true;
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  // Closes the file; false with `error` set when a write or the close failed.
  bool close(int &error) {
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (error_ == 0 && !closed) error_ = errno != 0 ? errno : EIO;
    error = error_;
    return error_ == 0;
  }

 private:
  std::FILE *file_ = nullptr;
  int error_ = 0;
};

// Writes the pieces in turn, straight from their own buffers.
bool write_whole(const std::filesystem::path &path, const TextPieces &text, int &error) {
  FileSink sink;
  if (!sink.open(path, error)) return false;
  for (const TextPiece &piece : text)
    if (!sink.write(piece.bytes.get(), piece.size)) break;
  return sink.close(error);
}

// Removes the temporary files of outputs[first] on.
void remove_temporaries(const std::vector<Output> &outputs, size_t first = 0) {
  std::error_code ignored;
  for (size_t i = first; i < outputs.size(); ++i)
    if (!outputs[i].temporary.empty()) std::filesystem::remove(outputs[i].temporary, ignored);
}

// Closes the earlier files the outputs hold and, with `network`, frees it
// at the same time on the threads: both are large, and the system frees
// the pages of each in turn on its own.
void let_go(std::vector<Output> &outputs, NativeNetwork *network) {
  run_parallel(static_cast<int>(outputs.size()) + 1, outputs.size() + 1, [&](size_t i) {
    if (i == outputs.size()) {
      if (network != nullptr) *network = NativeNetwork();
    } else if (outputs[i].earlier != nullptr) {
      std::fclose(outputs[i].earlier);
      outputs[i].earlier = nullptr;
    }
  });
}

// Whether writing `target` would overwrite the source or a file within it.
bool overwrites_source(const std::filesystem::path &target, const std::filesystem::path &source) {
  std::error_code failed;
  if (std::filesystem::equivalent(target, source, failed)) return true;
  if (!std::filesystem::is_directory(source, failed)) return false;
  const auto folder = std::filesystem::weakly_canonical(target.parent_path(), failed);
  const auto inside = std::filesystem::weakly_canonical(source, failed);
  auto [ends, unused] = std::mismatch(inside.begin(), inside.end(), folder.begin(), folder.end());
  return ends == inside.end();
}

// The folder and the temporary files of the outputs; 0, or kTrouble having said why.
int prepare_outputs(const ImportOptions &o, std::vector<Output> &outputs) {
  std::error_code failed;
  const std::filesystem::path dir(o.out);
  if (!std::filesystem::is_directory(dir, failed)) {
    if (std::filesystem::exists(dir, failed))
      return trouble(kCommand, o.out + " is not a folder: nothing written");
    if (!std::filesystem::create_directory(dir, failed))
      return trouble(kCommand, "cannot create " + o.out + ": " + failed.message());
  }
  std::random_device seed;
  std::mt19937_64 names(seed());
  for (Output &output : outputs) {
    do {
      std::string name = output.path.filename().string();
      name.insert(0, 1, '.');
      name.append(".tmp").append(std::to_string(names() % 1000000000u));
      output.temporary = dir / name;
    } while (std::filesystem::exists(output.temporary, failed));
  }
  return 0;
}

// The tables of a read, written as soon as its records and values stand
// final, on a thread of their own, while the read counts and warns; the
// report's file and the renames follow once the read is done (finish).
class EarlyTables : public NativeTablesFinal {
 public:
  explicit EarlyTables(const ImportOptions &o) : o_(o) {}
  EarlyTables(const EarlyTables &) = delete;
  EarlyTables &operator=(const EarlyTables &) = delete;
  // Removes what was not renamed into place.
  ~EarlyTables() override { remove_temporaries(outputs_); }

  void tables_final(const NativeNetwork &network) override {
    const std::filesystem::path dir(o_.out);
    outputs_.push_back({dir / "dflow.txt", {&network.records, nullptr, nullptr, nullptr}, {}, {}});
    if (network.has_lengths)
      outputs_.push_back({dir / "lengths.txt", {nullptr, "reach_id,length", &network.lengths, nullptr}, {}, {}});
    if (network.has_areas)
      outputs_.push_back({dir / "areas.txt", {nullptr, "reach_id,area", &network.areas, nullptr}, {}, {}});
    outputs_.push_back({dir / "import.txt", {}, {}, {}});
    status_ = prepare_outputs(o_, outputs_);
    if (status_ != 0) return;
    // The tables go to their files as they are formatted, each file
    // written while later slices of the others are formatted, so that no
    // table's text is held whole. None is renamed until all are whole.
    sinks_ = std::vector<FileSink>(outputs_.size());
    opened_ = true;
    for (size_t i = 0; i < outputs_.size() && opened_; ++i) {
      if (!outputs_[i].is_table()) continue;
      opened_ = sinks_[i].open(outputs_[i].temporary, outputs_[i].error);
      outputs_[i].table.sink = &sinks_[i];
      tables_.push_back(outputs_[i].table);
    }
    GateHold hold(gate_);
    final_ = true;
    gate_.wake_all();
  }

  // The writer's task, beside the read's: waits until the tables stand
  // final or the read has ended, and writes what stands final.
  void write_when_final() {
    GateHold hold(gate_);
    while (!final_ && !read_ended_) gate_.wait();
    hold.release();
    if (final_) write_opened();
  }

  // Said by the read's task as it ends, however it ends.
  void read_ended() {
    GateHold hold(gate_);
    read_ended_ = true;
    gate_.wake_all();
  }

  // Once the read is done: the report's file, then every file renamed into
  // place, or none. 0, or kTrouble having said why. Throws std::bad_alloc.
  int finish(const NativeNetwork &network) {
    if (outputs_.empty()) {  // a read that never said so
      tables_final(network);
      write_opened();
    }
    if (status_ != 0) return status_;
    if (out_of_memory_) throw std::bad_alloc();
    outputs_.back().text.push_back(text_piece(report_text(network)));
    if (opened_) {
      for (size_t i = 0; i < outputs_.size(); ++i) {
        Output &output = outputs_[i];
        const bool written = output.is_table() ? sinks_[i].close(output.error)
                                               : write_whole(output.temporary, output.text, output.error);
        if (!written && output.error == 0) output.error = EIO;
      }
    }
    for (const Output &output : outputs_) {
      if (output.error == 0) continue;
      return trouble(kCommand, "cannot write " + output.temporary.string() + ": " +
                                   std::strerror(output.error) + ": nothing written");
    }
    // The files of an earlier import are held open while the new ones are
    // renamed over them, so that the renames do not wait for the system to
    // free their pages: that happens when they are let go, beside the
    // network's own memory (let_go).
    std::error_code failed;
    for (Output &output : outputs_) output.earlier = std::fopen(output.path.string().c_str(), "rb");
    for (size_t i = 0; i < outputs_.size(); ++i) {
      std::filesystem::rename(outputs_[i].temporary, outputs_[i].path, failed);
      if (failed) {
        let_go(outputs_, nullptr);
        return trouble(kCommand, "cannot rename into " + outputs_[i].path.string() + ": " +
                                     failed.message());
      }
      outputs_[i].temporary.clear();
    }
    return 0;
  }

  std::vector<Output> &outputs() { return outputs_; }

 private:
  const ImportOptions &o_;
  std::vector<Output> outputs_;
  std::vector<FileSink> sinks_;
  std::vector<TableToWrite> tables_;
  bool opened_ = false;
  int status_ = 0;
  bool out_of_memory_ = false;  // set by the writer, read once the read's round is over
  ThreadGate gate_;
  bool final_ = false, read_ended_ = false;  // under gate_

  void write_opened() {
    if (!opened_ || status_ != 0) return;
    try {
      write_tables(tables_);
    } catch (const std::bad_alloc &) {
      out_of_memory_ = true;
    }
  }
};

}  // namespace

int import_command(int argc, char **argv) {
  if (!native_reader_available()) return trouble(kCommand, "built without GDAL");
  ImportOptions o;
  bool help = false;
  if (const int status = parse_import(argc, argv, o, help); status != 0) return status;
  if (help) {
    std::fputs(kImportUsage, stdout);
    return 0;
  }
  for (const char *name : {"dflow.txt", "lengths.txt", "areas.txt", "import.txt"})
    if (overwrites_source(std::filesystem::path(o.out) / name, o.source))
      return trouble(kCommand, "--out " + o.out + " would overwrite the source " + o.source +
                                   ": nothing written");
  try {
    NativeNetwork network;
    // Declared after the network: it lets the network go only once its
    // writer has stopped reading it.
    EarlyTables early(o);
    std::string error;
    NativeOptions options = o.read.native;
    options.tables_final = &early;
    // The read and the tables' writer as two tasks: the writer's is taken
    // only once the read's is, so it never waits on a read that no thread runs.
    bool read = false;
    run_parallel(2, 2, [&](size_t task) {
      if (task == 1) {
        early.write_when_final();
        return;
      }
      struct Ends {
        EarlyTables &early;
        ~Ends() { early.read_ended(); }
      } ends{early};
      read = read_native_network(o.source, options, network, error);
    });
    if (!read) return trouble(kCommand, error + ": nothing written");
    if (const int status = early.finish(network); status != 0) return status;
    const NativeReport &r = network.report;
    std::fprintf(stderr, "import: %s as %s: %lld links, %lld reaches, %zu warnings\n",
                 o.source.c_str(), r.format.c_str(), static_cast<long long>(r.links),
                 static_cast<long long>(r.reaches), r.warnings.size());
    let_go(early.outputs(), &network);
    return 0;
  } catch (const std::bad_alloc &) {
    return trouble(kCommand, "out of memory: nothing written");
  }
}
