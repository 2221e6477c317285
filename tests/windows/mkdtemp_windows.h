// mkdtemp for the Windows build of the tests, which msvcrt lacks. Included
// ahead of the shared test support by the Windows build alone.
#ifndef MARVOT_TESTS_WINDOWS_MKDTEMP_WINDOWS_H_
#define MARVOT_TESTS_WINDOWS_MKDTEMP_WINDOWS_H_

// Replaces the trailing XXXXXX of `pattern` and creates that folder. Returns
// `pattern`, or nullptr when no folder could be created.
extern "C" char *mkdtemp(char *pattern);

#endif  // MARVOT_TESTS_WINDOWS_MKDTEMP_WINDOWS_H_
