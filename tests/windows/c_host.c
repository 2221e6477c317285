/* A C host linked the way users link: the public header and the import
   library, no run-time lookup. On x86 the header's stdcall declaration makes
   the compiler ask for drainnavigation@4, which only the shipped import
   library resolves to the DLL's plain export. */
#include <stdio.h>

#include "marvot_navigate.h"

int main(int argc, char **argv) {
  int32_t status;

  printf("c-host: started\n");
  fflush(stdout);
  if (argc != 2) {
    printf("c-host: usage: marvot-c-host REQUEST\n");
    return 90;
  }
  status = drainnavigation(argv[1]);
  printf("c-host: drainnavigation returned %ld\n", (long)status);
  fflush(stdout);
  return (int)status;
}
