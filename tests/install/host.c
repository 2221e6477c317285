/* A host built against an installed or embedded MarvotNavigate: checks the
   version macros against the version it was built for, then runs one
   request on the work folder given and checks its value and its results. */
#include <stdio.h>
#include <string.h>

#include "marvot_navigate.h"

int main(int argc, char **argv) {
  char request[4096];
  char results[4096];
  char line[64];
  FILE *f;
  int32_t status;
  if (argc != 3) {
    fprintf(stderr, "usage: host WORKDIR VERSION\n");
    return 1;
  }
  if (strcmp(MARVOT_NAVIGATE_VERSION, argv[2]) != 0) {
    fprintf(stderr, "host: header version %s, expected %s\n", MARVOT_NAVIGATE_VERSION, argv[2]);
    return 1;
  }
  snprintf(request, sizeof request, "N01`5329293`walker`walker/`none`%s/", argv[1]);
  status = drainnavigation(request);
  if (status != 0) {
    fprintf(stderr, "host: drainnavigation returned %d\n", (int)status);
    return 1;
  }
  snprintf(results, sizeof results, "%s/walker/results.txt", argv[1]);
  f = fopen(results, "rb");
  if (f == NULL || fgets(line, sizeof line, f) == NULL || strcmp(line, "\"com_id\"\r\n") != 0 ||
      fgets(line, sizeof line, f) == NULL || strcmp(line, "5329293\r\n") != 0) {
    fprintf(stderr, "host: %s does not begin with the header and the start\n", results);
    return 1;
  }
  fclose(f);
  printf("host: MarvotNavigate %s, status 0\n", MARVOT_NAVIGATE_VERSION);
  return 0;
}
