/*
 * Sets a variable of the process environment, or removes it when the value is empty.
 */
#include <cstdlib>

#include "environment.h"

void set_environment(const char *name, const std::string &value) {
  if (value.empty()) unsetenv(name);
  else setenv(name, value.c_str(), 1);
}
