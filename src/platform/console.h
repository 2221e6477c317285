// The command-line program's standard streams, as each system offers them:
// the program's own, not the library's.
#ifndef MARVOT_PLATFORM_CONSOLE_H_
#define MARVOT_PLATFORM_CONSOLE_H_

// True when standard error is a terminal, where progress may be shown.
bool stderr_is_terminal();

// Makes standard output write bytes as they are, a line feed staying one
// byte on every system.
void set_stdout_binary();

#endif  // MARVOT_PLATFORM_CONSOLE_H_
