/* A C host: loads the shared library at run time, as a GIS tool would, and
   also calls it through the linked import, then checks the files. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "marvot_navigate.h"

typedef int32_t (*navigate_fn)(const char *);

static int fail(const char *what) {
  fprintf(stderr, "c_host: %s\n", what);
  return 1;
}

static long file_size(const char *path) {
  FILE *f = fopen(path, "rb");
  long size;
  if (f == NULL) return -1;
  fseek(f, 0, SEEK_END);
  size = ftell(f);
  fclose(f);
  return size;
}

int main(int argc, char **argv) {
  /* argv: library path, work folder holding walker/dflow.txt */
  char request[4096];
  char results[4096];
  void *lib;
  navigate_fn fn;
  if (argc != 3) return fail("usage: c_host LIBRARY WORKDIR");
  lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) return fail(dlerror());
  /* POSIX's way to take a function from dlsym under ISO C */
  *(void **)(&fn) = dlsym(lib, "drainnavigation");
  if (fn == NULL) return fail("no drainnavigation export");
  snprintf(request, sizeof request, "N03`5329303`walker`walker/`none`%s/", argv[2]);
  {
    char copy[4096];
    strcpy(copy, request);
    if (fn(copy) != 0) return fail("dlopen call did not return 0");
    if (strcmp(copy, request) != 0) return fail("the request text was changed");
  }
  snprintf(results, sizeof results, "%s/walker/results.txt", argv[2]);
  /* header plus one line for each of the basin's 62 reaches, CR LF ends */
  if (file_size(results) < 10 + 62 * 9) return fail("results.txt is short");
  if (drainnavigation("too`few`fields") != 2) return fail("linked call did not return 2");
  dlclose(lib);
  puts("c_host: ok");
  return 0;
}
