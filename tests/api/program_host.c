/* A C program using marvot.h as programs do: opens a table, prints the
   reaches of each walk from a start, one per line, then the statuses of bad
   input. Built on Linux against libmarvot.so and on Windows against
   marvot.dll, so the two outputs can be compared byte for byte.
   usage: program_host TABLE START */
#include <stdio.h>
#include <stdlib.h>

#include "marvot.h"

static int fail(const char *what, marvot_status status) {
  printf("%s: %s (status %d)\n", what, marvot_status_text(status), (int)status);
  return 1;
}

int main(int argc, char **argv) {
  marvot_network *net = NULL;
  marvot_result *result = NULL;
  marvot_info info;
  marvot_options options = {64, 0};
  marvot_status status;
  const char *codes[] = {"N01", "N02", "N03", "N04"};
  int64_t start;
  size_t count, k;
  int walk;

  if (argc != 3) {
    printf("usage: program_host TABLE START\n");
    return 90;
  }
  start = (int64_t)strtoll(argv[2], NULL, 10);
  printf("marvot %s\n", marvot_version());
  status = marvot_open(argv[1], &options, &net);
  if (status != MARVOT_OK) return fail("open", status);
  status = marvot_network_info(net, &info);
  if (status != MARVOT_OK) return fail("info", status);
  printf("links %lld, reaches %lld, skipped %lld, ids %d-bit\n", (long long)info.links,
         (long long)info.reaches, (long long)info.skipped, (int)info.id_width);
  for (walk = 0; walk < 4; ++walk) {
    const int64_t *ids;
    status = marvot_navigate(net, start, 1u << walk, &result);
    if (status != MARVOT_OK) return fail("navigate", status);
    ids = marvot_result_ids(result, &count);
    printf("%s from %lld: %lu reaches%s\n", codes[walk], (long long)start, (unsigned long)count,
           marvot_result_errors(result, 0) ? ", NAVIGATION ERROR" : "");
    for (k = 0; k < count; ++k) printf("%lld\n", (long long)ids[k]);
    marvot_result_free(result);
  }
  marvot_close(net);

  /* Bad input: statuses, never a crash. */
  printf("open missing: %d\n", (int)marvot_open("no-such-table.txt", NULL, &net));
  printf("open null: %d\n", (int)marvot_open(NULL, NULL, &net));
  printf("open empty text: %d\n", (int)marvot_open_text("", 0, NULL, &net));
  printf("navigate null: %d\n", (int)marvot_navigate(NULL, 1, MARVOT_N01, &result));
  printf("info null: %d\n", (int)marvot_network_info(NULL, &info));
  marvot_result_free(NULL);
  marvot_close(NULL);
  return 0;
}
