// Ending the process: our own buffers are written out first, since the C
// library's exit knows only its own.
#include <cstdlib>

#include "platform.h"

void end_process(int status) {
  flush_open_writers();
#if defined(MARVOT_END_PROCESS_UNWINDS)
  throw ProcessEnd{status};
#else
  std::exit(status);
#endif
}
