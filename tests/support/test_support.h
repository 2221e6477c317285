// The test support in one include: scratch folders, files, flow tables,
// the expected message file, calls, child processes and the environment.
#ifndef MARVOT_TESTS_SUPPORT_TEST_SUPPORT_H_
#define MARVOT_TESTS_SUPPORT_TEST_SUPPORT_H_

#include "calls.h"
#include "child_process.h"
#include "environment.h"
#include "files.h"
#include "flow_tables.h"
#include "message_file.h"
#include "scratch_dir.h"

// Storage failure on demand: when 0 or more, that many allocations succeed
// and the next one throws std::bad_alloc; -1 never fails. Defined by the
// allocator that a test program links (tests/alloc_hook.cpp).
extern long allocations_until_failure;

#endif  // MARVOT_TESTS_SUPPORT_TEST_SUPPORT_H_
