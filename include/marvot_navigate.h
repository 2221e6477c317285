/* MarvotNavigate: navigates a river network. The one entry point for host
   programs; see the README for the request string and the files. */
#ifndef MARVOT_NAVIGATE_H_
#define MARVOT_NAVIGATE_H_

/* The library's version, defined here alone: the build reads it from these
   three lines for the soname, the packages and the Windows resources. */
#define MARVOT_NAVIGATE_VERSION_MAJOR 1
#define MARVOT_NAVIGATE_VERSION_MINOR 0
#define MARVOT_NAVIGATE_VERSION_PATCH 0

#define MARVOT_NAVIGATE_TEXT_(x) #x
#define MARVOT_NAVIGATE_TEXT(x) MARVOT_NAVIGATE_TEXT_(x)
/* The version as text, "1.0.0". */
#define MARVOT_NAVIGATE_VERSION                        \
  MARVOT_NAVIGATE_TEXT(MARVOT_NAVIGATE_VERSION_MAJOR)  \
  "." MARVOT_NAVIGATE_TEXT(MARVOT_NAVIGATE_VERSION_MINOR) \
  "." MARVOT_NAVIGATE_TEXT(MARVOT_NAVIGATE_VERSION_PATCH)
/* The version as one number, major * 10000 + minor * 100 + patch. */
#define MARVOT_NAVIGATE_VERSION_NUMBER                                  \
  (MARVOT_NAVIGATE_VERSION_MAJOR * 10000 + MARVOT_NAVIGATE_VERSION_MINOR * 100 + \
   MARVOT_NAVIGATE_VERSION_PATCH)

#include <stdint.h>

#if defined(_WIN32)
#define MARVOT_CALL __stdcall
#if defined(MARVOT_BUILDING_LIBRARY)
#define MARVOT_API /* the module-definition file names the export */
#else
#define MARVOT_API __declspec(dllimport)
#endif
#else
#define MARVOT_CALL
#define MARVOT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Runs one navigation request: six fields separated by backticks. The text
   is only read. Returns 0 when the call ran, 2 for a request of fewer than
   six fields, 3 when the message file cannot be created, 4 when the results
   file cannot be created, 5 when storage runs out. A flow table that is
   missing or holds no record ends the process with exit status 1. */
MARVOT_API int32_t MARVOT_CALL drainnavigation(const char *request);

#ifdef __cplusplus
}
#endif

#endif /* MARVOT_NAVIGATE_H_ */
