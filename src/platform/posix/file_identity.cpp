// What file a path or an open writer names, through every link: the device
// and the inode.
#include <sys/stat.h>

#include "platform/platform.h"

namespace {

void identity_of_stat(const struct stat &info, FileIdentity &id) {
  id.device = static_cast<uint64_t>(info.st_dev);
  id.file = static_cast<uint64_t>(info.st_ino);
}

}  // namespace

bool file_identity(const std::string &path, FileIdentity &id) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  identity_of_stat(info, id);
  return true;
}

bool writer_identity(const TextWriter &w, FileIdentity &id) {
  struct stat info;
  if (fstat(w.file.fd, &info) != 0) return false;
  identity_of_stat(info, id);
  return true;
}
