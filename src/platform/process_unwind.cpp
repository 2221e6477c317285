// Ending the process in builds that must not leave it (fuzzing, the fault
// sweep): the call's buffers are written out as at a real end, then the
// end unwinds to drainnavigation, which returns it.
#include "platform/platform.h"

void end_process(int status, OpenWriters &writers) {
  flush_open_writers(writers);
  throw ProcessEnd{status};
}
