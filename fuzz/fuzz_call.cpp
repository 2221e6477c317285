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

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "entry/entry.h"
#include "marvot_navigate.h"
#include "reference.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

const std::string &scratch() {
  // Emptied for each input; removed with everything in it when the fuzzer exits.
  static const ScratchDir dir;
  return dir.path;
}

void empty_scratch() {
  std::error_code ignored;
  fs::remove_all(scratch(), ignored);
  fs::create_directories(scratch());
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  empty_scratch();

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
      table_written = !ec && write_file(table_path, table_bytes);
    }
  }
  const Tree before = tree_of(scratch());

  const int32_t status = drainnavigation(request.c_str());

  require(status == kCallDone || status == kCallBadRequest || status == kCallNoMessageFile ||
          status == kCallNoResultsFile || status == kCallOutOfMemory || status == kProcessEnded + 1);
  if (fields.size() < 6) {
    require(status == kCallBadRequest);
    require(tree_of(scratch()) == before);
    return 0;
  }
  require(status != kCallBadRequest);

  const std::string checks(fields[0]), cu(fields[2]), view(fields[3]), data_path(fields[4]);
  const ReachId start = ref::decimal(fields[1]);
  const std::string message = scratch() + cu + ".out";
  const std::string prefix = scratch() + view;
  const std::string results_path = prefix + "results.txt";

  // Nothing but the two files the request names is written, and only these.
  const Tree after = tree_of(scratch());
  std::string messages, results;
  bool has_messages = false, has_results = false;
  for (const auto &[name, bytes] : after) {
    const std::string path = scratch() + name;
    const auto old = before.find(name);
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

  std::string expected =
      message_head({checks, std::string(fields[1]), cu, view, data_path, scratch()}, start);
  if (status == kCallOutOfMemory) {
    require(messages.size() >= 15 && messages.compare(messages.size() - 15, 15, "Out of memory\r\n") == 0);
    return 0;
  }
  if (status == kCallNoResultsFile) {
    require(messages == expected + results_not_opened(results_path));
    return 0;
  }
  expected += load_head(table_path);
  if (!table_written) {
    require(status == kProcessEnded + 1);
    require(messages == expected + table_not_opened(table_path));
    require(results == "\"com_id\"\r\n");
    return 0;
  }
  const ref::Load load = ref::load_flow(table_bytes);
  if (load.records.empty()) {
    require(status == kProcessEnded + 1);
    require(messages == expected + (load.skipped > 0 ? skipped_line(load.skipped) : "") + kNoRecordsLine);
    require(results == "\"com_id\"\r\n");
    return 0;
  }
  require(status == kCallDone);
  expected += load_done(static_cast<int64_t>(load.records.size()), load.skipped);
  // The walks, line by line and reach by reach, as the rules give them.
  const ref::Walks walks = ref::navigate(load.records, parse_checks(checks), start);
  require(messages == expected + crlf(walks.log) + kNavigationDone);
  require(results == results_text(walks.results));
  return 0;
}
