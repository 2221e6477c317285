// The results file: a header, then one line per reach output.
#include "output.h"

void write_results_header(TextWriter &w) { writer_put(w, "\"com_id\"\n", 9); }

void write_result(RunState &state, ReachId reach) {
  if (reach == 0) return;
  if (state.results_file) {
    writer_put_int(*state.results_file, reach);
    writer_put(*state.results_file, "\n", 1);
  } else if (state.collected != nullptr) {
    state.collected->push_back(reach);
  }
}
