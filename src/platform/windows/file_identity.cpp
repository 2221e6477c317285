// What file a path or an open writer names, through every link: the volume
// serial number and the file index.
#include <io.h>
#include <windows.h>

#include "platform/platform.h"

namespace {

bool identity_of_handle(HANDLE handle, FileIdentity &id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  id.device = info.dwVolumeSerialNumber;
  id.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

}  // namespace

bool file_identity(const std::string &path, FileIdentity &id) {
  // Backup semantics let a folder be opened too; no access right is asked.
  const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = identity_of_handle(handle, id);
  CloseHandle(handle);
  return known;
}

bool writer_identity(const TextWriter &w, FileIdentity &id) {
  return identity_of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(w.file.fd)), id);
}
