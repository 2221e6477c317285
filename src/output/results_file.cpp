// The results file: a header, then one line per reach output.
#include "entry.h"
#include "output.h"

void write_results_header(TextWriter &w) { writer_put(w, "\"com_id\"\n", 9); }

void write_result(RunState &state, ReachId reach) {
  if (reach == 0) return;
  if (state.results_file) {
    TextWriter &w = *state.results_file;
    writer_put_int(w, reach);
    writer_put(w, "\n", 1);
    // A walk that went on would output into a file that has lost lines.
    if (w.failed) {
      log_message(state, Message::kOutputIncomplete, {state.results_path});
      throw CallStopped{kCallIncomplete};
    }
  } else if (state.collected != nullptr) {
    state.collected->push_back(reach);
  }
}
