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

/* What drainnavigation returns (and marvot_run_request of marvot.h, which
   returns MARVOT_NAVIGATE_PROCESS_WOULD_END where this call ends the
   process). */
#define MARVOT_NAVIGATE_DONE 0              /* the call ran; the files tell how */
#define MARVOT_NAVIGATE_PROCESS_WOULD_END 1 /* the flow table is missing or holds
                                               no record: this call ends the
                                               process with exit status 1 */
#define MARVOT_NAVIGATE_BAD_REQUEST 2       /* fewer than six fields: no file written */
#define MARVOT_NAVIGATE_NO_MESSAGE_FILE 3   /* the message file cannot be created */
#define MARVOT_NAVIGATE_NO_RESULTS_FILE 4   /* the results file cannot be created */
#define MARVOT_NAVIGATE_OUT_OF_MEMORY 5     /* storage, or a file descriptor for the
                                               flow table, could not be obtained */
#define MARVOT_NAVIGATE_INCOMPLETE 6        /* a file could not be written or read
                                               in full (the message file says which) */
#define MARVOT_NAVIGATE_SAME_FILE 7         /* the request names one file for two
                                               roles: no file written */

/* Runs one navigation request: six fields separated by backticks. The text
   is only read. Returns one of the values above; a flow table that is
   missing or holds no record ends the process with exit status 1. */
MARVOT_API int32_t MARVOT_CALL drainnavigation(const char *request);

#ifdef __cplusplus
}
#endif

#endif /* MARVOT_NAVIGATE_H_ */
