/* A host as Windows programs are written: it loads MarvotNavigate.dll at run
   time, looks up drainnavigation by name, calls it with the request from its
   command line, checks that its request text is unchanged, reports the value
   returned and exits with it.

   Its first line proves that it started (wine itself exits 1 when it cannot
   start a program), and its own failures exit with 90 or more, so that none
   can pass for the library's exit status 1. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum {
  kUsage = 90,
  kNoLibrary = 91,
  kNoExport = 92,
  kRequestChanged = 93,
  kNoMemory = 94
};

/* drainnavigation's type as a host declares it: stdcall on x86. */
typedef int32_t(__stdcall *DrainNavigation)(const char *request);

int main(int argc, char **argv) {
  const char *dll_path;
  HMODULE library;
  FARPROC found;
  DrainNavigation drainnavigation;
  size_t size;
  char *request;
  char *before;
  int32_t status;

  printf("host: started\n");
  fflush(stdout);
  if (argc < 2 || argc > 3) {
    printf("host: usage: marvot-host REQUEST [DLL]\n");
    return kUsage;
  }
  dll_path = argc == 3 ? argv[2] : "MarvotNavigate.dll";

  library = LoadLibraryA(dll_path);
  if (library == NULL) {
    printf("host: LoadLibrary %s failed, error %lu\n", dll_path,
           (unsigned long)GetLastError());
    return kNoLibrary;
  }
  found = GetProcAddress(library, "drainnavigation");
  if (found == NULL) {
    printf("host: GetProcAddress drainnavigation failed, error %lu\n",
           (unsigned long)GetLastError());
    return kNoExport;
  }
  /* Through void (*)(void), the one cast between function types that no
     warning takes for a mismatch. */
  drainnavigation = (DrainNavigation)(void (*)(void))found;

  /* The request lives in a buffer of the host's, with a copy kept aside to
     show that the library only reads it. */
  size = strlen(argv[1]) + 1;
  request = (char *)malloc(size);
  before = (char *)malloc(size);
  if (request == NULL || before == NULL) return kNoMemory;
  memcpy(request, argv[1], size);
  memcpy(before, argv[1], size);

  status = drainnavigation(request);

  if (memcmp(request, before, size) != 0) {
    printf("host: the request text was changed by the call\n");
    return kRequestChanged;
  }
  printf("host: drainnavigation returned %ld\n", (long)status);
  fflush(stdout);
  FreeLibrary(library);
  free(request);
  free(before);
  return (int)status;
}
