// What file a path names, through every link: device and inode, or on
// Windows the volume serial number and the file index.
#include "platform.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

bool file_identity(const std::string &path, FileIdentity &id) {
#if defined(_WIN32)
  // Backup semantics let a folder be opened too; no access right is asked.
  const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return false;
  id.device = info.dwVolumeSerialNumber;
  id.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
#else
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  id.device = static_cast<uint64_t>(info.st_dev);
  id.file = static_cast<uint64_t>(info.st_ino);
  return true;
#endif
}
