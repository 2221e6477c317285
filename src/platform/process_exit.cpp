// Ending the process: the call's own buffers are written out first, since
// the C library's exit knows only its own.
#include <cstdlib>

#include "platform/platform.h"

void end_process(int status, OpenWriters &writers) {
  flush_open_writers(writers);
  std::exit(status);
}
