/*
 * Creates a uniquely named temporary folder and deletes it with its contents when the object goes.
 */
#include "scratch_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "marvot-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path = pattern + "/";
}

ScratchDir::~ScratchDir() {
  // Takes a failed removal, which would otherwise throw from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}
