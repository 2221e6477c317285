/* marvot: a flow table opened once and navigated many times, from any
   number of threads, with 32-bit or 64-bit reach ids. The interface for
   programs; hosts that send one request per call use marvot_navigate.h. */
#ifndef MARVOT_H_
#define MARVOT_H_

#include <stddef.h>
#include <stdint.h>

/* The version macros, MARVOT_NAVIGATE_VERSION_MAJOR, _MINOR, _PATCH,
   MARVOT_NAVIGATE_VERSION ("1.0.0") and MARVOT_NAVIGATE_VERSION_NUMBER: one
   version for both libraries. */
#include "marvot_navigate.h"

#define MARVOT_VERSION MARVOT_NAVIGATE_VERSION
#define MARVOT_VERSION_NUMBER MARVOT_NAVIGATE_VERSION_NUMBER

/* Every function uses the C calling convention: cdecl on 32-bit Windows
   (the default of C compilers there; .NET callers give
   CallingConvention.Cdecl), the platform's C convention elsewhere. On
   Windows the module-definition file names the exports. */
#if defined(_WIN32)
#define MARVOT_CDECL __cdecl
#if defined(MARVOT_BUILDING_LIBRARY)
#define MARVOT_EXPORT
#else
#define MARVOT_EXPORT __declspec(dllimport)
#endif
#else
#define MARVOT_CDECL
#define MARVOT_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What a function did: each value names the one cause, so that a program
   on any thread knows which argument is at fault without asking again.
   marvot_status_name gives each its name here, marvot_status_text a
   sentence. Statuses are only added, never renumbered. */
typedef enum marvot_status {
  MARVOT_OK = 0,
  MARVOT_INVALID_ARGUMENT = 1, /* a null pointer, an id width other than 32
                                  or 64, a negative thread count, unknown
                                  walk bits or lengths flags */
  MARVOT_TABLE_MISSING = 2,    /* no file at the path */
  MARVOT_TABLE_IS_DIRECTORY = 3,
  MARVOT_TABLE_NOT_OPENED = 4, /* there, but it cannot be opened */
  MARVOT_TABLE_READ_FAILED = 5,/* a read failed part-way */
  MARVOT_TABLE_EMPTY = 6,      /* no record: an empty file, a header alone,
                                  or only lines of fewer than four fields */
  MARVOT_OUT_OF_MEMORY = 7,
  MARVOT_INTERNAL_ERROR = 8,   /* a fault of the library itself */
  MARVOT_LENGTHS_INVALID = 9,  /* a lengths table with an error:
                                  marvot_lengths_info tells which */
  MARVOT_CANCELLED = 10,       /* marvot_interrupt stopped the call */
  MARVOT_LIMIT_NAN = 11,       /* a distance limit that is NaN */
  MARVOT_DIRECTION_INVALID = 12, /* a direction other than MARVOT_UPSTREAM
                                    and MARVOT_DOWNSTREAM */
  MARVOT_K_ZERO = 13,          /* k = 0 nearest targets asked for */
  MARVOT_LENGTHS_OTHER_NETWORK = 14, /* lengths read for another network */
  MARVOT_COUNT_TOO_LARGE = 15, /* a count of starts or targets whose answer
                                  no storage could address */
  MARVOT_ID_OUTSIDE_WIDTH = 16, /* a start or target of a distance call
                                  outside -2^31 to 2^31 - 1 on a network of
                                  id width 32 */
  MARVOT_SOURCE_UNAVAILABLE = 17, /* a native source asked of a library built
                                     without GDAL (the Windows DLLs, a static
                                     archive) */
  MARVOT_SOURCE_INVALID = 18, /* a native source that cannot be read as a
                                  network: the message of marvot_open_source
                                  says why */
  MARVOT_AREAS_INVALID = 19,   /* an areas table with an error:
                                  marvot_areas_info tells which */
  MARVOT_AREAS_OTHER_NETWORK = 20, /* areas read for another network */
  MARVOT_ATTRIBUTE_INPUTS_INVALID = 21, /* attribute inputs with an error:
                                           marvot_attribute_inputs_info tells which */
  MARVOT_ATTRIBUTE_INPUTS_OTHER_NETWORK = 22 /* attribute inputs made for another network */
} marvot_status;

/* The walks, as bits: the same walks, run in the same order N01, N02, N03,
   N04, as a request's checks field selects. */
#define MARVOT_N01 1u /* downstream on the main path */
#define MARVOT_N02 2u /* upstream on the main path */
#define MARVOT_N03 4u /* upstream with every tributary */
#define MARVOT_N04 8u /* downstream with every divergence */

/* How a table is opened. Zero-filled, or a null pointer, gives the
   defaults. */
typedef struct marvot_options {
  /* 64 (the default, also for 0): ids as signed 64-bit, modulo 2^64.
     32: ids modulo 2^32, exactly as drainnavigation reads them. */
  int32_t id_width;
  /* Worker threads of the load and of every later query of the network,
     chosen once here: 0 (the default) for MARVOT_THREADS or else the
     machine's processors, 1 for the calling thread alone; never more than
     16, a larger count gives 16. */
  int32_t threads;
} marvot_options;

/* A loaded flow table: read-only once opened, so any number of threads may
   navigate it at once. */
typedef struct marvot_network marvot_network;

/* The reaches of one navigation, or of a batch of them. */
typedef struct marvot_result marvot_result;

/* What a network holds. The skipped line numbers stay valid until the
   network is closed. */
typedef struct marvot_info {
  int64_t links;                 /* records loaded */
  int64_t reaches;               /* distinct ids, reach 0 counted only when a
                                    link names it */
  int64_t skipped;               /* data lines of fewer than four fields */
  const int64_t *skipped_lines;  /* their line numbers in the file (the header
                                    is line 1), `skipped` of them */
  int32_t id_width;              /* 32 or 64 */
  int32_t threads;               /* the worker threads chosen at open, 1 to
                                    16, used by every query of it */
} marvot_info;

/* Opens the flow table at `path` (a file in the format of dflow.txt, read
   by its rules: line 1 is the header, lines of fewer than four fields are
   skipped and counted, CR LF reads as LF, a 0x1A byte ends the file).
   `options` may be null. On MARVOT_OK *network is set; on any other status
   it is set to null (when `network` is not null). Never ends the process,
   writes a file or prints. */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_open(const char *path,
                                                     const marvot_options *options,
                                                     marvot_network **network);

/* The same over `size` bytes of table text in memory, which are only read
   and not kept. `text` may be null when `size` is 0 (that table is
   empty). */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_open_text(const char *text, size_t size,
                                                          const marvot_options *options,
                                                          marvot_network **network);

/* Opens a network of `count` links given as arrays: link k runs from
   from_ids[k] to to_ids[k], at branch level levels[k] with flow code
   codes[k], in load order, as the rows of a flow table would give them.
   `levels` null gives level 0 to every link, `codes` null flow code 709.
   Ids are taken at the width of `options` (modulo 2^32 at width 32, as a
   table's are read). The arrays are only read and not kept. A count of 0
   is MARVOT_TABLE_EMPTY; null arrays with a count are
   MARVOT_INVALID_ARGUMENT. */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_open_links(size_t count, const int64_t *from_ids,
                                                           const int64_t *to_ids,
                                                           const int32_t *levels,
                                                           const int32_t *codes,
                                                           const marvot_options *options,
                                                           marvot_network **network);

/* ---- Native sources

   The networks hydrologists hold: NHDPlusV2 GeoPackages and dBASE tables,
   NHDPlus HR File Geodatabases, the National Water Model's RouteLink
   (netCDF), MERIT-Basins and HydroRIVERS, and any table GDAL opens with its
   fields named. Read through GDAL by a shared library built with it on
   Linux; elsewhere MARVOT_SOURCE_UNAVAILABLE. */

/* How a source is read. Zero-filled, or a null pointer, gives the
   defaults: the layout found from the file and its fields, ids of 64 bits,
   the threads of marvot_options. */
typedef struct marvot_source_options {
  marvot_options open;     /* id width (0 for 64; 32 takes the ids modulo
                              2^32, as a call reads the imported table) and
                              threads, as marvot_open takes them */
  const char *layout;      /* null, "" or "auto": found from the file; else
                              "nhdplusv2", "plusflow", "nhdplushr",
                              "routelink", "merit", "hydrorivers" or
                              "fields" */
  /* The fields of a table of another layout (the "fields" layout, which
     naming them implies): id_field and to_field (one row a reach, to 0 for
     none) or from_field and to_field (one row a link); the others optional,
     null for none. */
  const char *id_field;
  const char *from_field;
  const char *to_field;
  const char *divergence_field; /* 2 marks a minor path: branch level 1 */
  const char *length_field;     /* needs id_field; km unless length_in_metres */
  const char *area_field;       /* km2, needs id_field */
  int32_t length_in_metres;     /* not 0: length_field holds metres */
} marvot_source_options;

/* Opens the native source at `path` (a file, a File Geodatabase folder or
   an NHDPlusV2 distribution folder) as the network that marvot_open gives
   of the dflow.txt that `marvot-navigate import` writes of it: the same
   links in the same order, the same walks. The source's lengths, where it
   has them, come from marvot_lengths_of_source. Statuses:
   MARVOT_TABLE_MISSING when nothing is at the path, MARVOT_SOURCE_INVALID
   when it cannot be read as a network (it cannot be opened or read in full,
   matches no layout, lacks a needed field, holds a null or inexact id or a
   null length, or no link), MARVOT_SOURCE_UNAVAILABLE in a build without
   GDAL, MARVOT_INVALID_ARGUMENT for an unknown layout or fields that do
   not go together. Where `message` is not null, up to `message_size` bytes
   of one line saying why (cut to fit, NUL-terminated; "" on MARVOT_OK) are
   written there. On MARVOT_OK *network is set; on any other status it is
   set to null. Never ends the process, writes a file or prints. */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_open_source(const char *path,
                                                            const marvot_source_options *options,
                                                            marvot_network **network,
                                                            char *message, size_t message_size);

/* Whether `path` is read as a native source rather than a flow table, by
   its name and, for a folder, what it holds: 1 for a file ending in .gpkg,
   .shp, .dbf, .nc, .gdb, .geojson, .json, .fgb, .sqlite, .gml or .parquet
   (any case), a File Geodatabase, or a folder holding an NHDPlusV2
   distribution or .shp or .dbf files; else 0 (dflow.txt, a .csv, a pipe). The rule
   of the command-line program's --table. Reads no file, needs no GDAL. */
MARVOT_EXPORT int MARVOT_CDECL marvot_is_source(const char *path);

/* Fills `info`. MARVOT_INVALID_ARGUMENT when either pointer is null. */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_network_info(const marvot_network *network,
                                                             marvot_info *info);

/* Runs the walks of `walks` (MARVOT_N01 ... bits) from the reach with id
   `start`, as a fresh drainnavigation call with those walks and that start
   does: *result gets the reaches that the call writes to results.txt after
   its header, in the same order with the same repeats, reach 0 left out.
   With id width 32 the start is taken modulo 2^32, as the call reads it.
   A start of 0, or no walk, gives MARVOT_OK and an empty result. A start
   in no link gives itself, as the call does. Safe from any number of
   threads at once on one network. On a status other than MARVOT_OK,
   *result is null. */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_navigate(const marvot_network *network,
                                                         int64_t start, uint32_t walks,
                                                         marvot_result **result);

/* marvot_navigate for each of `count` starts in turn, into one result: the
   reaches of start k are ids[offsets[k]] to ids[offsets[k + 1] - 1]. Each
   start is taken as marvot_navigate takes it (modulo 2^32 at width 32). A
   count whose offsets no storage could address gives
   MARVOT_COUNT_TOO_LARGE; one too large for the memory at hand,
   MARVOT_OUT_OF_MEMORY. */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_navigate_batch(const marvot_network *network,
                                                               const int64_t *starts,
                                                               size_t count, uint32_t walks,
                                                               marvot_result **result);

/* The reaches of `result`, `*count` of them (0 and a null pointer for a
   null result). Valid until the result is freed. */
MARVOT_EXPORT const int64_t *MARVOT_CDECL marvot_result_ids(const marvot_result *result,
                                                            size_t *count);

/* For a result of marvot_navigate_batch: `*count` = starts + 1 offsets
   into the ids; for one of marvot_navigate, {0, ids}. */
MARVOT_EXPORT const int64_t *MARVOT_CDECL marvot_result_offsets(const marvot_result *result,
                                                                size_t *count);

/* The walks that ended with NAVIGATION ERROR (N01 or N02 on a cycle, N03
   past its budget), as MARVOT_N01 ... bits: for a batch, of start
   `index`; 0 for a null result or an index past the starts. */
MARVOT_EXPORT uint32_t MARVOT_CDECL marvot_result_errors(const marvot_result *result,
                                                         size_t index);

/* Frees a result; null is ignored. Using a result, or the ids it gave,
   after freeing it is undefined. */
MARVOT_EXPORT void MARVOT_CDECL marvot_result_free(marvot_result *result);

/* Stops every call running on `network` at this moment (marvot_navigate,
   marvot_navigate_batch, marvot_distances, marvot_nearest,
   marvot_lengths_open, marvot_lengths_open_text, marvot_areas_open,
   marvot_areas_open_text and marvot_attributes): each returns
   MARVOT_CANCELLED within a few thousand steps, with its result null and
   nothing kept. Calls that begin afterwards run as usual. Only adds to an
   atomic counter, so it is safe from any thread and from a signal handler
   while the network is open. Null is ignored. */
MARVOT_EXPORT void MARVOT_CDECL marvot_interrupt(marvot_network *network);

/* Closes a network; null is ignored. Every navigation of it must have
   returned; using it after closing is undefined. Results stay valid. */
MARVOT_EXPORT void MARVOT_CDECL marvot_close(marvot_network *network);

/* A sentence for `status` ("the flow table does not exist", ...); a text
   for unknown values too. Never null; static storage. */
MARVOT_EXPORT const char *MARVOT_CDECL marvot_status_text(int status);

/* The name of `status` as it stands in this header ("MARVOT_CANCELLED",
   ...); "MARVOT_UNKNOWN_STATUS" for unknown values. Never null; static
   storage. */
MARVOT_EXPORT const char *MARVOT_CDECL marvot_status_name(int status);

/* The library's version as text, MARVOT_VERSION of the build. */
MARVOT_EXPORT const char *MARVOT_CDECL marvot_version(void);

/* ---- One request, as drainnavigation takes it

   The request, the files it writes, their lines and the return values of
   drainnavigation (marvot_navigate.h), in a call that never ends the
   process: where drainnavigation ends it (the flow table missing, not
   opened, or holding no record), this returns 1 instead, after writing
   the same files (the message file with its last line, results.txt with
   its header). For hosts that must survive a bad table: Python, .NET,
   services. Like drainnavigation calls, these calls may come from any
   thread but must not overlap: one at a time per process. */
MARVOT_EXPORT int MARVOT_CDECL marvot_run_request(const char *request);

/* ---- Distances

   The distance of a reach from a start is the least total, over every
   chain of 709 and 714 links from the start to it (through every
   divergence, braid and minor path), of the lengths of the reaches that
   the chain leaves: the start is at 0, its neighbours at its length. Reach
   0 is never followed. Without lengths every reach is 1 long, so distances
   count reaches. */

/* Which way from a start. */
#define MARVOT_UPSTREAM 1
#define MARVOT_DOWNSTREAM 2

/* No limit on distance, for max_distance: any negative value (or
   +infinity). A NaN limit gives MARVOT_LIMIT_NAN. */
#define MARVOT_NO_LIMIT (-1.0)

/* A length for every reach of one network, read from a table
   "reach_id,length" with that header line. Read-only once made. */
typedef struct marvot_lengths marvot_lengths;

/* Lengths flag: a reach with no length, a negative length, a non-number or
   a number out of the range of a double gets a length of 0 and a warning
   instead of an error. */
#define MARVOT_MISSING_LENGTH_ZERO 1u

/* What a lengths table gave. The texts stay valid until it is freed. */
typedef struct marvot_lengths_report {
  int64_t unknown_ids;        /* rows whose id is no reach of the network */
  int64_t first_unknown_line; /* the line of the first of them, 0 for none */
  int64_t first_unknown_id;
  int64_t zeroed;             /* reaches given 0 under MARVOT_MISSING_LENGTH_ZERO */
  const char *error;          /* null when usable, else the error with its line
                                 ("line 3: reach 8 has a negative length, -2") */
  const char *warnings;       /* one line each ("\n" ends each), the first 100;
                                 "" for none */
} marvot_lengths_report;

/* Reads the lengths table at `path` for `network`. Ids are read as the
   network reads them: one optional sign and digits of any count, modulo
   2^64, and modulo 2^32 on a network of id width 32. A length is one
   optional sign and a decimal number: "+-1" is not a number, and "1e309"
   or "1e-400" is out of range ("line 3: reach 8 has a length out of range,
   1e309"). Blank lines are passed over; a 0x1A byte ends the table. On MARVOT_OK and on
   MARVOT_LENGTHS_INVALID (a table with an error, or a file that cannot be
   opened or read) *lengths is set, so that marvot_lengths_info can tell
   why; free it either way. On other statuses it is null. */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_lengths_open(const marvot_network *network,
                                                             const char *path, uint32_t flags,
                                                             marvot_lengths **lengths);

/* The same over `size` bytes of table text in memory, read by the same
   rules: the same bytes give the same lengths or the same error. */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_lengths_open_text(const marvot_network *network,
                                                                  const char *text, size_t size,
                                                                  uint32_t flags,
                                                                  marvot_lengths **lengths);

/* The lengths that the source of `network` holds (km), read by the rules of
   marvot_lengths_open from the table that `marvot-navigate import` writes
   as lengths.txt, so that the same flags give the same lengths, warnings
   and error. A network opened otherwise, or from a source without lengths,
   gives MARVOT_LENGTHS_INVALID with the error "the network's source holds
   no lengths". *lengths is set as marvot_lengths_open sets it. */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_lengths_of_source(const marvot_network *network,
                                                                  uint32_t flags,
                                                                  marvot_lengths **lengths);

/* Fills `info`. MARVOT_INVALID_ARGUMENT when either pointer is null. */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_lengths_info(const marvot_lengths *lengths,
                                                             marvot_lengths_report *info);

/* Frees lengths; null is ignored. Free them before closing their network. */
MARVOT_EXPORT void MARVOT_CDECL marvot_lengths_free(marvot_lengths *lengths);

/* Every reach whose distance from `start` in `direction` is at most
   `max_distance` (MARVOT_NO_LIMIT for none; the first reach past the limit
   is not included), nearest first, ties by id ascending: the ids, and
   marvot_result_distances their distances. The start comes first at 0; a
   start in no link gives itself; start 0 gives an empty result. `lengths`
   may be null (every reach 1 long); else it must be usable
   (MARVOT_LENGTHS_INVALID) and of this network
   (MARVOT_LENGTHS_OTHER_NETWORK). A direction other than the two gives
   MARVOT_DIRECTION_INVALID. On a network of id width 32 the start is not
   wrapped: one outside -2^31 to 2^31 - 1 gives MARVOT_ID_OUTSIDE_WIDTH.
   Costs in proportion to the reaches within the limit. Safe from any
   number of threads at once. */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_distances(const marvot_network *network,
                                                          const marvot_lengths *lengths,
                                                          int64_t start, int32_t direction,
                                                          double max_distance,
                                                          marvot_result **result);

/* For each of `count` starts, its `k` nearest targets (of the
   `target_count` ids of `targets`) in `direction` within `max_distance`,
   nearest first, ties by id: the targets of start s are ids[offsets[s]] to
   ids[offsets[s + 1] - 1], with marvot_result_distances. A start that is a
   target is its own nearest, at 0. All starts are answered in one pass from
   the targets, so a million starts cost about one walk of the network, on
   the threads chosen at open. The statuses of marvot_distances, and:
   MARVOT_K_ZERO for k = 0, MARVOT_COUNT_TOO_LARGE for a count that no
   storage could answer, MARVOT_ID_OUTSIDE_WIDTH for any start or target
   outside the width of a 32-bit network. */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_nearest(const marvot_network *network,
                                                        const marvot_lengths *lengths,
                                                        const int64_t *starts, size_t count,
                                                        const int64_t *targets,
                                                        size_t target_count, int32_t direction,
                                                        double max_distance, uint32_t k,
                                                        marvot_result **result);

/* The distances of a result of marvot_distances or marvot_nearest, one per
   id; null with *count 0 for other results. */
MARVOT_EXPORT const double *MARVOT_CDECL marvot_result_distances(const marvot_result *result,
                                                                 size_t *count);

/* ---- Network attributes

   The value-added attributes of every reach, in one set of passes over the
   network on the threads chosen at open: its topological number
   (hydroseq), the outlet at the end of its main path, its level path, the
   length along its main path to that outlet, the sums over the reach and
   every reach upstream of it, each counted once through braids and
   divergences, and its stream order. The links followed are the 709 and
   714 links between reaches other than 0; a reach is an id that such a
   link names. Reaches that lie on a loop are taken as one reach. */

/* An area for every reach of one network, read from a table
   "reach_id,area" with that header line. Read-only once made. */
typedef struct marvot_areas marvot_areas;

/* Reads the areas table at `path` for `network` as marvot-navigate
   attributes reads its --areas table: every reach needs one number of 0 or
   more, ids the network lacks are counted, blank lines are passed over. On MARVOT_OK and on
   MARVOT_AREAS_INVALID (a table with an error, or a file that cannot be
   opened or read) *areas is set, so that marvot_areas_info can tell why;
   free it either way. On other statuses it is null. */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_areas_open(const marvot_network *network,
                                                           const char *path,
                                                           marvot_areas **areas);

/* The same over `size` bytes of table text in memory. */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_areas_open_text(const marvot_network *network,
                                                                const char *text, size_t size,
                                                                marvot_areas **areas);

/* Fills `info` as marvot_lengths_info does (zeroed 0, warnings "").
   MARVOT_INVALID_ARGUMENT when either pointer is null. */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_areas_info(const marvot_areas *areas,
                                                           marvot_lengths_report *info);

/* Frees areas; null is ignored. Free them before closing their network. */
MARVOT_EXPORT void MARVOT_CDECL marvot_areas_free(marvot_areas *areas);

/* What level paths weigh and what is summed besides lengths and areas:
   the weight that chooses, after the name, the reach above that continues
   a level path, the names of the reaches, and columns to accumulate, each
   given as values keyed by reach id, as marvot-navigate attributes takes
   --weight, --name and --accumulate. Made for one network; read-only once
   passed to marvot_attributes. */
typedef struct marvot_attribute_inputs marvot_attribute_inputs;

/* The weights of marvot_attribute_inputs_weight. */
#define MARVOT_WEIGHT_UNION 0  /* the arbolate sum over the union upstream (the default) */
#define MARVOT_WEIGHT_ROUTED 1 /* the arbolate sum routed down main links */

/* Makes empty inputs for `network` (the union weight, no names, no
   columns). MARVOT_INVALID_ARGUMENT for a null pointer; *inputs is null on
   a status other than MARVOT_OK. */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_attribute_inputs_open(const marvot_network *network,
                                                                      marvot_attribute_inputs **inputs);

/* Weighs level paths by MARVOT_WEIGHT_UNION or MARVOT_WEIGHT_ROUTED, in
   place of any weights given before. Another value gives
   MARVOT_INVALID_ARGUMENT. */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_attribute_inputs_weight(marvot_attribute_inputs *inputs,
                                                                        int32_t weight);

/* Weighs level paths by the caller's own weight: reach ids[i] weighs
   weights[i], `count` of them. A reach not given, or given NaN, has no
   weight, below every weight; ids the network lacks are counted. A reach
   given twice makes the inputs invalid (MARVOT_ATTRIBUTE_INPUTS_INVALID,
   and so every later call with them). */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_attribute_inputs_weights(marvot_attribute_inputs *inputs,
                                                                         const int64_t *ids,
                                                                         const double *weights,
                                                                         size_t count);

/* Names the reaches: reach ids[i] is named names[i] (UTF-8, ended by a
   zero byte; null or "" for none), `count` of them, in place of names
   given before. Names equal byte for byte are one name; a level path goes
   on first up the reach of its own name. A reach given twice makes the
   inputs invalid. */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_attribute_inputs_names(marvot_attribute_inputs *inputs,
                                                                       const int64_t *ids,
                                                                       const char *const *names,
                                                                       size_t count);

/* Adds a column `name` to accumulate: reach ids[i] holds values[i] (NaN
   for none), `count` of them. The table gets the sum over each reach and
   its union upstream and the sum routed down main links, in the order the
   columns were added. An empty name, a name already added, or a reach
   given twice makes the inputs invalid. */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_attribute_inputs_add_column(marvot_attribute_inputs *inputs,
                                                                            const char *name,
                                                                            const int64_t *ids,
                                                                            const double *values,
                                                                            size_t count);

/* Fills `info` as marvot_lengths_info does, over every set of values given
   (unknown_ids their ids that the network lacks, first_unknown_line the
   place from 1 of the first in its call; zeroed 0, warnings ""; error the
   first error, as "rows 2 and 5: reach 8 stands twice").
   MARVOT_INVALID_ARGUMENT when either pointer is null. */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_attribute_inputs_info(const marvot_attribute_inputs *inputs,
                                                                      marvot_lengths_report *info);

/* Frees inputs; null is ignored. Free them before closing their network. */
MARVOT_EXPORT void MARVOT_CDECL marvot_attribute_inputs_free(marvot_attribute_inputs *inputs);

/* Options flag: `inputs` of the options is read. Without it the options
   hold `flags` alone, as before there were inputs. */
#define MARVOT_ATTRIBUTE_WITH_INPUTS 1u

/* How the attributes are computed. Zero-filled, or a null pointer, gives
   the defaults. */
typedef struct marvot_attribute_options {
  uint32_t flags; /* MARVOT_ATTRIBUTE_WITH_INPUTS or 0; other bits give MARVOT_INVALID_ARGUMENT */
  const marvot_attribute_inputs *inputs; /* read with MARVOT_ATTRIBUTE_WITH_INPUTS; null for none */
} marvot_attribute_options;

/* The attributes of every reach, one row per reach by ascending id, read
   a column at a time. */
typedef struct marvot_attribute_table marvot_attribute_table;

/* The columns, in the order of the rows that marvot-navigate attributes
   writes. Whole-number columns are read with marvot_attribute_integers,
   the others with marvot_attribute_numbers. */
#define MARVOT_ATTRIBUTE_REACH_ID 0               /* integers */
#define MARVOT_ATTRIBUTE_HYDROSEQ 1               /* integers: 1 to rows, outlets smallest */
#define MARVOT_ATTRIBUTE_TERMINAL_ID 2            /* integers: the end of the main path */
#define MARVOT_ATTRIBUTE_LEVELPATH_ID 3           /* integers: hydroseq of the level path's lowest reach */
#define MARVOT_ATTRIBUTE_PATHLENGTH 4             /* numbers: along the main path to the terminal */
#define MARVOT_ATTRIBUTE_ARBOLATE_SUM 5           /* numbers: length of the reach and all upstream */
#define MARVOT_ATTRIBUTE_TOTAL_AREA 6             /* numbers: area of the same; none without areas */
#define MARVOT_ATTRIBUTE_DIVERGENCE_ROUTED_AREA 7 /* numbers: routed down main paths; none without areas */
#define MARVOT_ATTRIBUTE_STREAM_ORDER 8           /* integers */
#define MARVOT_ATTRIBUTE_STREAM_CALC 9            /* integers: 0 on a minor branch */
#define MARVOT_ATTRIBUTE_UPSTREAM_COUNT 10        /* integers: the reach and all reaches upstream */

/* What an attribute table holds. */
typedef struct marvot_attribute_info {
  int64_t rows;        /* reaches, one row each */
  int64_t loops;       /* groups of reaches each upstream of every other */
  int64_t divergences; /* reaches (a loop taken as one) with two or more links down */
  int32_t has_areas;   /* 1 when computed with areas, else 0 */
} marvot_attribute_info;

/* Computes the attributes of every reach of `network`. `lengths` may be
   null (every reach 1 long, so pathlength and arbolate_sum count reaches);
   else it must be usable (MARVOT_LENGTHS_INVALID) and of this network
   (MARVOT_LENGTHS_OTHER_NETWORK). `areas` may be null (no area columns);
   else the same with MARVOT_AREAS_INVALID and MARVOT_AREAS_OTHER_NETWORK.
   `options` may be null; its inputs, where given, must be valid
   (MARVOT_ATTRIBUTE_INPUTS_INVALID) and of this network
   (MARVOT_ATTRIBUTE_INPUTS_OTHER_NETWORK). The same network and tables give the same table
   whatever the threads. marvot_interrupt stops it (MARVOT_CANCELLED). Safe
   from any number of threads at once. On a status other than MARVOT_OK,
   *table is null. */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_attributes(const marvot_network *network,
                                                           const marvot_lengths *lengths,
                                                           const marvot_areas *areas,
                                                           const marvot_attribute_options *options,
                                                           marvot_attribute_table **table);

/* Fills `info`. MARVOT_INVALID_ARGUMENT when either pointer is null. */
MARVOT_EXPORT marvot_status MARVOT_CDECL marvot_attribute_table_info(
    const marvot_attribute_table *table, marvot_attribute_info *info);

/* The whole-number column `column`, one value per row, `*count` of them
   (the rows); null with *count 0 for a null table, a column that is not
   of whole numbers, or a table of no rows. Valid until the table is
   freed. */
MARVOT_EXPORT const int64_t *MARVOT_CDECL marvot_attribute_integers(
    const marvot_attribute_table *table, int32_t column, size_t *count);

/* The column of numbers `column`, one per row, `*count` of them; null with
   *count 0 for a null table, a column of whole numbers, an area column of
   a table computed without areas, or a table of no rows. Valid until the
   table is freed. */
MARVOT_EXPORT const double *MARVOT_CDECL marvot_attribute_numbers(
    const marvot_attribute_table *table, int32_t column, size_t *count);

/* The reaches of loop `index` (0 to loops - 1), by ascending id, `*count`
   of them; the loops go by their smallest id. Null with *count 0 past the
   loops. Valid until the table is freed. */
MARVOT_EXPORT const int64_t *MARVOT_CDECL marvot_attribute_loop(
    const marvot_attribute_table *table, size_t index, size_t *count);

/* The accumulated columns of a table, one per column added to its inputs. */
MARVOT_EXPORT size_t MARVOT_CDECL marvot_attribute_accumulated_count(const marvot_attribute_table *table);

/* The name of accumulated column `index`, as it was added; null for a null
   table or past the columns. Valid until the table is freed. */
MARVOT_EXPORT const char *MARVOT_CDECL marvot_attribute_accumulated_name(const marvot_attribute_table *table,
                                                                         size_t index);

/* The sums of accumulated column `index`, one per row, `*count` of them:
   with `routed` 0 NAME_total (over the reach and its union upstream),
   with 1 NAME_routed (routed down main links), NaN where no value reached
   the sum. Null with *count 0 for a null table, an index past the
   columns, a `routed` other than 0 and 1, or a table of no rows. Valid
   until the table is freed. */
MARVOT_EXPORT const double *MARVOT_CDECL marvot_attribute_accumulated(const marvot_attribute_table *table,
                                                                      size_t index, int32_t routed,
                                                                      size_t *count);

/* Frees a table; null is ignored. */
MARVOT_EXPORT void MARVOT_CDECL marvot_attribute_table_free(marvot_attribute_table *table);

#ifdef __cplusplus
}
#endif

#endif /* MARVOT_H_ */
