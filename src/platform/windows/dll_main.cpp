// Entry point of MarvotNavigate.dll. The library keeps no state between
// calls, so loading, unloading and thread starts need no work: every reason
// reports success.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD /*reason*/, LPVOID /*reserved*/) {
  return TRUE;
}
