// What file a path or an open writer names, through every link: device and
// inode, or on Windows the volume serial number and the file index.
#include "platform.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

#if defined(_WIN32)
bool identity_of_handle(HANDLE handle, FileIdentity &id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  id.device = info.dwVolumeSerialNumber;
  id.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}
#else
void identity_of_stat(const struct stat &info, FileIdentity &id) {
  id.device = static_cast<uint64_t>(info.st_dev);
  id.file = static_cast<uint64_t>(info.st_ino);
}
#endif

}  // namespace

bool file_identity(const std::string &path, FileIdentity &id) {
#if defined(_WIN32)
  // Backup semantics let a folder be opened too; no access right is asked.
  const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = identity_of_handle(handle, id);
  CloseHandle(handle);
  return known;
#else
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  identity_of_stat(info, id);
  return true;
#endif
}

bool writer_identity(const TextWriter &w, FileIdentity &id) {
#if defined(_WIN32)
  return identity_of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(w.file.fd)), id);
#else
  struct stat info;
  if (fstat(w.file.fd, &info) != 0) return false;
  identity_of_stat(info, id);
  return true;
#endif
}
