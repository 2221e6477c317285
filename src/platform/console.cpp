// The command-line program's standard streams: whether standard error is a
// terminal, and standard output without line-end conversion.
#include "platform.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

bool stderr_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

void set_stdout_binary() {
#ifdef _WIN32
  // Text mode would write each line feed as CR LF.
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}
