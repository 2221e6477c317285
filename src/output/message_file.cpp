// The message catalogue: every line of the message file, with whether it is
// flushed at once.
#include <iterator>

#include "output/output.h"

namespace {

// Turns a message number and its arguments into text: the number indexes a constant table, and
// write_message copies the format's plain stretches to the writer, putting an argument in place of
// each %s or %d. The pieces go to the writer as they are found, with no line built first.
// log_message does the same for a call's own message file, and does nothing when there is none.
struct CatalogueLine {
  const char *format;
  bool flushed;
};

// In the order of Message.
constexpr CatalogueLine kCatalogue[] = {
    {"Checks: %s\nReach: %d\nCU: %s\nData Path: %s\nMessage File: %s\nViewName: %s\n\n\n", true},
    {"Path: %s, Output File: %s\n", true},
    {"The output file %s was not opened\n", true},
    {"\nReading FLOW file into structure array\n", false},
    {"Path: %s\n", true},
    {"The input file %s was not opened\n", false},
    {"The file dflow.txt was not opened.\n", true},
    {"Skipped %d lines of the DFLOW file with fewer than four fields\n", false},
    {"There are no FLOW records in this quad.\n", true},
    {"Successfully read %d records from the DFLOW file\n", false},
    {"Subscripts range from 0 to %d\n", false},
    {"\n", false},
    {"Read_all completed\n", true},
    {"Output ROID: %d\n", true},
    {"Output Roid: %d\n", true},
    {"NAVIGATION ERROR\n", false},
    {"Navigation completed\n", true},
    {"Out of memory\n", true},
    {"No file descriptor is free to open %s\n", true},
    {"The output file %s could not be written in full\n", true},
    {"The input file %s could not be read in full\n", true},
};

// A line added to Message must be added here too, at the same place: the
// catalogue is indexed by the enum.
static_assert(std::size(kCatalogue) == static_cast<size_t>(Message::kMessageCount),
              "the message catalogue and enum Message differ in length");

}  // namespace

void write_message(TextWriter &w, Message id, std::initializer_list<MessageArg> args) {
  const CatalogueLine &line = kCatalogue[static_cast<int>(id)];
  const MessageArg *arg = args.begin();
  const char *text = line.format;
  const char *plain = text;
  for (; *text != '\0'; ++text) {
    // Any other % stays in the plain stretch and is written as it stands.
    if (text[0] != '%' || (text[1] != 's' && text[1] != 'd')) continue;
    writer_put(w, plain, static_cast<size_t>(text - plain));
    // The argument's own type picks the form, not the letter after the %. Callers must pass one
    // argument for each placeholder, in order.
    if (arg->is_text) writer_put(w, arg->text.data(), arg->text.size());
    else writer_put_int(w, arg->number);
    ++arg;
    ++text;
    // In "Path: %s\n" the % is at 6: six bytes go out, then the argument, and plain restarts at 8.
    plain = text + 1;
  }
  writer_put(w, plain, static_cast<size_t>(text - plain));
  if (line.flushed) writer_flush(w);
}

void log_message(RunState &state, Message id, std::initializer_list<MessageArg> args) {
  if (state.message_file && !state.message_file->failed) write_message(*state.message_file, id, args);
}
