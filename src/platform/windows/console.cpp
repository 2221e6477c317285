// The command-line program's standard streams on Windows.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/console.h"

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

void set_stdout_binary() {
  // Text mode would write each line feed as CR LF.
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}
