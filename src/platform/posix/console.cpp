// The command-line program's standard streams on POSIX systems, where
// standard output never translates line ends.
#include <unistd.h>

#include "platform/console.h"

bool stderr_is_terminal() { return isatty(STDERR_FILENO) != 0; }

void set_stdout_binary() {}
