// Fuzz target: one whole call of drainnavigation.
//
// Input: the first line holds request fields 1 to 5 as a host writes them;
// whatever follows the first line feed is written as dflow.txt (with no line
// feed, no table is written). Field 6 is always this target's own scratch
// folder: the library takes the paths a request names as they are, and the
// fuzzer runs as root, so ".." is taken out of the fields and nothing can
// name a path outside the folder.
//
// Built with MARVOT_END_PROCESS_UNWINDS: a missing or empty table returns
// kProcessEnded + 1 here instead of ending the fuzzer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "entry.h"
#include "marvot_navigate.h"
#include "reference.h"

namespace fs = std::filesystem;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

const std::string &scratch() {
  // Never destroyed: the exit handler that removes the folder still needs it.
  static const std::string *path = new std::string(
      (fs::temp_directory_path() / ("marvot-fuzz-call-" + std::to_string(getpid()))).string() + "/");
  return *path;
}

void remove_scratch() {
  std::error_code ignored;
  fs::remove_all(scratch(), ignored);
}

std::string read_bytes(const std::string &path) {
  std::string bytes;
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
  std::fclose(f);
  return bytes;
}

bool write_bytes(const std::string &path, std::string_view bytes) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Every entry under the scratch folder: regular files with their bytes,
// other entries with an empty text.
std::map<std::string, std::string> tree() {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(scratch())) {
    entries[e.path().string()] = e.is_regular_file() ? read_bytes(e.path().string()) : std::string();
  }
  return entries;
}

bool same_file(const std::string &a, const std::string &b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// Fields 1 to 5 from the first line: no NUL (the request is a C string), no
// "..", and cut before a sixth field so that field 6 stays the scratch folder.
std::string host_fields(std::string_view line) {
  std::string text;
  for (char c : line)
    if (c != '\0') text += c;
  for (size_t at; (at = text.find("..")) != std::string::npos;) text[at + 1] = '_';
  int fields = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '`' || (i > 0 && text[i - 1] != '`')) continue;
    if (++fields == 6) return text.substr(0, i);
  }
  return text;
}

CheckFlags checks_in(std::string_view field) {
  CheckFlags flags;
  flags.n01 = field.find("N01") != std::string_view::npos;
  flags.n02 = field.find("N02") != std::string_view::npos;
  flags.n03 = field.find("N03") != std::string_view::npos;
  flags.n04 = field.find("N04") != std::string_view::npos;
  return flags;
}

std::string results_text(const std::vector<ReachId> &reaches) {
  std::string text = "\"com_id\"\r\n";
  for (ReachId reach : reaches) text += std::to_string(reach) + "\r\n";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool cleanup_registered = std::atexit(remove_scratch) == 0;
  (void)cleanup_registered;
  remove_scratch();
  fs::create_directories(scratch());

  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const size_t lf = input.find('\n');
  const bool has_table = lf != std::string_view::npos;
  const std::string request = host_fields(input.substr(0, lf)) + "`" + scratch();
  const std::string_view table_bytes = has_table ? input.substr(lf + 1) : std::string_view();

  const std::vector<std::string_view> fields = ref::split_request(request);
  std::string table_path;
  bool table_written = false;
  if (fields.size() == 6) {
    require(fields[5] == scratch());
    table_path = scratch() + std::string(fields[3]) + "dflow.txt";
    if (has_table) {
      std::error_code ec;
      fs::create_directories(fs::path(table_path).parent_path(), ec);
      table_written = !ec && write_bytes(table_path, table_bytes);
    }
  }
  const std::map<std::string, std::string> before = tree();

  const int32_t status = drainnavigation(request.c_str());

  require(status == kCallDone || status == kCallBadRequest || status == kCallNoMessageFile ||
          status == kCallNoResultsFile || status == kCallOutOfMemory || status == kProcessEnded + 1);
  if (fields.size() < 6) {
    require(status == kCallBadRequest);
    require(tree() == before);
    return 0;
  }
  require(status != kCallBadRequest);

  const std::string checks(fields[0]), cu(fields[2]), view(fields[3]), data_path(fields[4]);
  const ReachId start = ref::decimal(fields[1]);
  const std::string message = scratch() + cu + ".out";
  const std::string prefix = scratch() + view;
  const std::string results_path = prefix + "results.txt";

  // Nothing but the two files the request names is written, and only these.
  const std::map<std::string, std::string> after = tree();
  std::string messages, results;
  bool has_messages = false, has_results = false;
  for (const auto &[path, bytes] : after) {
    const auto old = before.find(path);
    if (old != before.end()) {
      // Folders and the table we made: the library changes none of them.
      require(old->second == bytes);
      continue;
    }
    require(fs::is_regular_file(path));
    if (same_file(path, message)) {
      has_messages = true;
      messages = bytes;
    } else {
      require(same_file(path, results_path));
      has_results = true;
      results = bytes;
    }
  }
  for (const auto &entry : before) require(after.count(entry.first) == 1);
  require(has_messages == (status != kCallNoMessageFile));
  require(has_results == (status == kCallDone || status == kProcessEnded + 1 || status == kCallOutOfMemory));
  if (status == kCallNoMessageFile) return 0;

  std::string expected = ref::crlf("Checks: " + checks + "\nReach: " + std::to_string(start) +
                                   "\nCU: " + cu + "\nData Path: " + data_path +
                                   "\nMessage File: " + message + "\nViewName: " + view +
                                   "\n\n\nPath: " + prefix + ", Output File: " + results_path + "\n");
  if (status == kCallOutOfMemory) {
    require(messages.size() >= 15 && messages.compare(messages.size() - 15, 15, "Out of memory\r\n") == 0);
    return 0;
  }
  if (status == kCallNoResultsFile) {
    require(messages == expected + ref::crlf("The output file " + results_path + " was not opened\n"));
    return 0;
  }
  expected += ref::crlf("\nReading FLOW file into structure array\nPath: " + table_path + "\n");
  if (!table_written) {
    require(status == kProcessEnded + 1);
    require(messages == expected + ref::crlf("The input file " + table_path +
                                             " was not opened\nThe file dflow.txt was not opened.\n"));
    require(results == "\"com_id\"\r\n");
    return 0;
  }
  const ref::Load load = ref::load_flow(table_bytes);
  if (load.skipped > 0)
    expected += "Skipped " + std::to_string(load.skipped) + " lines of the DFLOW file with fewer than four fields\r\n";
  if (load.records.empty()) {
    require(status == kProcessEnded + 1);
    require(messages == expected + "There are no FLOW records in this quad.\r\n");
    require(results == "\"com_id\"\r\n");
    return 0;
  }
  require(status == kCallDone);
  const int32_t count = static_cast<int32_t>(load.records.size());
  expected += "Successfully read " + std::to_string(count) + " records from the DFLOW file\r\n" +
              "Subscripts range from 0 to " + std::to_string(count - 1) + "\r\n\r\nRead_all completed\r\n";
  // The walks, line by line and reach by reach, as the rules give them.
  const ref::Walks walks = ref::navigate(load.records, checks_in(checks), start);
  require(messages == expected + ref::crlf(walks.log + "Navigation completed\n"));
  require(results == results_text(walks.results));
  return 0;
}
