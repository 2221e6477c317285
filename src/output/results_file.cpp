// The results file's header line; the walks write its reach lines.
#include "output/output.h"

void write_results_header(TextWriter &w) { writer_put(w, "\"com_id\"\n", 9); }
