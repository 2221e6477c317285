#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehavior-
# Sanitizer (-DMARVOT_SANITIZE=ON: every report is fatal) in build/sanitize/
# and runs it with CTest. Tests that start marvot-navigate run the sanitized
# program too.
#
# A report exits with status 86, which no test expects: a child that an
# error ends is never taken for one that ended with the library's status 1.
#
# usage: scripts/sanitize.sh [CTEST ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-deps.sh
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARVOT_SANITIZE=ON >/dev/null
cmake --build build/sanitize -j"$jobs"

export ASAN_OPTIONS=exitcode=86:detect_leaks=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=exitcode=86:print_stacktrace=1:halt_on_error=1
# fontconfig holds its fonts to the end of the process (a PNG map draws text).
export LSAN_OPTIONS=exitcode=86:suppressions=$PWD/tests/map/lsan.supp
# Two tests load the sanitized library into hosts that are not sanitized
# (a C host built from the installed package, a Python interpreter), which
# the sanitizer's runtime refuses; the Release run covers them.
ctest --test-dir build/sanitize -j"$jobs" --output-on-failure -E '^(install|python)$' "$@"
