// The environment of the test process, which a death test's child inherits.
#ifndef MARVOT_TESTS_SUPPORT_ENVIRONMENT_H_
#define MARVOT_TESTS_SUPPORT_ENVIRONMENT_H_

#include <string>

// Sets an environment variable; an empty value removes it.
void set_environment(const char *name, const std::string &value);

#endif  // MARVOT_TESTS_SUPPORT_ENVIRONMENT_H_
