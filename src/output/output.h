// The message file and its catalogue of lines, and the results file.
#ifndef MARVOT_OUTPUT_OUTPUT_H_
#define MARVOT_OUTPUT_OUTPUT_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/run_state.h"

// Every line the library writes to the message file, in catalogue order.
enum class Message {
  kEcho,              // the request echo block
  kPaths,             // data prefix and results path
  kOutputNotOpened,   // the results file cannot be created
  kReadingFlow,       // the load stage begins
  kFlowPath,          // path of the flow table file
  kFlowNotOpened,     // the flow table file cannot be opened ...
  kFlowNotOpenedEnd,  // ... and the line after it
  kSkippedLines,      // data lines with fewer than four fields
  kNoRecords,         // the flow table holds no record
  kRecordsRead,       // number of records
  kSubscripts,        // range of indexes
  kLoadEnd,           // empty line after the load statistics
  kReadAllCompleted,
  kOutputRoidN01,     // a reach output by N01
  kOutputRoid,        // a reach output by N02 or N04
  kNavigationError,   // a walk passed its budget, or a mainstem walk met its own track
  kNavigationCompleted,
  kOutOfMemory,
  kNoDescriptor,      // no file descriptor is free to open the flow table
  kOutputIncomplete,  // a file written could not be written in full
  kInputIncomplete,   // the flow table could not be read in full
  kMessageCount,      // not a line: how many there are
};

// One argument of a message: a text or an integer.
struct MessageArg {
  MessageArg(std::string_view t) : text(t), is_text(true) {}
  MessageArg(const std::string &t) : text(t), is_text(true) {}
  MessageArg(int32_t n) : number(n) {}
  MessageArg(int64_t n) : number(n) {}
  std::string_view text;
  int64_t number = 0;
  bool is_text = false;
};

// Writes the catalogue line `id` with its arguments to `w`, and flushes `w`
// where the catalogue says the line is flushed at once.
void write_message(TextWriter &w, Message id,
                   std::initializer_list<MessageArg> args = {});

// write_message to the call's message file; nothing once that file failed.
void log_message(RunState &state, Message id,
                 std::initializer_list<MessageArg> args = {});

// `text` quoted for a message: \" and \\ escaped, other bytes outside
// printable ASCII as \xNN, cut at 40 bytes (then "...").
std::string quoted(std::string_view text);

// The results file's header line.
void write_results_header(TextWriter &w);

// Closes the results file, then logs "Navigation completed" and closes the
// message file, so that the line stands only behind a whole results file.
// Returns kCallDone when both files are whole, else kCallIncomplete.
int32_t finish_files(RunState &state);

#endif  // MARVOT_OUTPUT_OUTPUT_H_
