/* A program built against an installed or embedded libmarvot: checks that
   the library it runs with is the version its header names, then opens the
   table given and checks the main stem down from one reach. */
#include <stdio.h>
#include <string.h>

#include "marvot.h"

int main(int argc, char **argv) {
  static const int64_t expected[] = {5329339, 5329315, 5329317, 5329305, 5329293, 5329303};
  const size_t expected_count = sizeof expected / sizeof expected[0];
  marvot_network *net;
  marvot_result *result;
  const int64_t *ids;
  size_t count, k;
  marvot_status s;
  if (argc != 2) {
    fprintf(stderr, "usage: program DFLOW\n");
    return 1;
  }
  if (strcmp(marvot_version(), MARVOT_VERSION) != 0) {
    fprintf(stderr, "program: library %s, header %s\n", marvot_version(), MARVOT_VERSION);
    return 1;
  }
  s = marvot_open(argv[1], NULL, &net);
  if (s != MARVOT_OK) {
    fprintf(stderr, "program: %s\n", marvot_status_text(s));
    return 1;
  }
  s = marvot_navigate(net, 5329339, MARVOT_N01, &result);
  if (s != MARVOT_OK) {
    fprintf(stderr, "program: %s\n", marvot_status_text(s));
    marvot_close(net);
    return 1;
  }
  ids = marvot_result_ids(result, &count);
  for (k = 0; k < count && k < expected_count && ids[k] == expected[k]; ++k) {
  }
  marvot_result_free(result);
  marvot_close(net);
  if (count != expected_count || k != expected_count) {
    fprintf(stderr, "program: the main stem down from 5329339 is not the expected 6 reaches\n");
    return 1;
  }
  printf("program: marvot %s, 6 reaches\n", marvot_version());
  return 0;
}
