// mkdtemp on msvcrt: _mktemp_s offers only 26 names per pattern and process,
// so the name is made here and the folder created until a new one is had.
#include "mkdtemp_windows.h"

#include <direct.h>
#include <errno.h>
#include <windows.h>

#include <cstring>

extern "C" char *mkdtemp(char *pattern) {
  const size_t size = std::strlen(pattern);
  if (size < 6 || std::strcmp(pattern + size - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  static unsigned counter = 0;
  const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < 1000; ++attempt) {
    unsigned value = (GetCurrentProcessId() * 2654435761u) ^ (GetTickCount() * 40503u) ^ ++counter;
    for (size_t i = size - 6; i < size; ++i) {
      pattern[i] = digits[value % 36];
      value /= 36;
    }
    if (_mkdir(pattern) == 0) return pattern;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}
