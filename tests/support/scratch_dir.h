// A scratch folder for one test: made fresh, removed with everything in it.
#ifndef MARVOT_TESTS_SUPPORT_SCRATCH_DIR_H_
#define MARVOT_TESTS_SUPPORT_SCRATCH_DIR_H_

#include <string>

// A fresh folder under the system's temporary folder, removed afterwards.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  std::string path;  // ends in '/'
};

#endif  // MARVOT_TESTS_SUPPORT_SCRATCH_DIR_H_
