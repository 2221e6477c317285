#include <cstdlib>

#include "environment.h"

// msvcrt removes a variable set to the empty string.
void set_environment(const char *name, const std::string &value) { _putenv_s(name, value.c_str()); }
