#!/usr/bin/env bash
# Builds the tests with ThreadSanitizer in build/tsan/ and runs the ones
# where threads meet: the loader and the network built with 1, 2, 3 and 8
# threads, whole calls at every thread count, 8 threads navigating one
# network, two calls at once on two threads (Threads.TwoCalls*: each call's
# open files are its own), networks opened with worker threads, and the
# native reader's rows and sorts on the threads (where GDAL is built in),
# and the attribute passes on the threads, the work they hand each other
# failing among them.
# Bounded to minutes.
#
# usage: scripts/tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-deps.sh
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build/tsan -j"$jobs" --target marvot_api_tests marvot_tests marvot_robustness_tests \
  marvot_attribute_tests
native_tests=build/tsan/tests/native/marvot_native_tests
if grep -q '^MARVOT_WITH_GDAL:BOOL=ON' build/tsan/CMakeCache.txt; then
  cmake --build build/tsan -j"$jobs" --target marvot_native_tests
fi

export TSAN_OPTIONS="halt_on_error=1 exitcode=86 second_deadlock_stack=1"
timeout 600 build/tsan/tests/api/marvot_api_tests \
  --gtest_filter='Threads.*:ProgramApi.*:Agreement.FourteenDigit*' --gtest_brief=1
timeout 600 build/tsan/tests/marvot_tests --gtest_filter='Loader.*:Network.*:Branching.*:OrderedBlocks.*' --gtest_brief=1
timeout 900 build/tsan/tests/robustness/marvot_robustness_tests --gtest_filter='ThreadCount.*' --gtest_brief=1
# The attribute tables read on the threads (lengths and columns), the passes that hand work
# between threads, and the rows streamed from them.
timeout 900 build/tsan/tests/attributes/marvot_attribute_tests \
  --gtest_filter='ReachValues.*:ReachColumns.*:AttributeRows.*:Attributes.*:Accumulate.*:SharedWalk.*' --gtest_brief=1
if [ -x "$native_tests" ]; then
  # GDAL's registration of its drivers takes its own locks in two orders.
  TSAN_OPTIONS="$TSAN_OPTIONS suppressions=$PWD/tests/native/tsan.supp" \
    timeout 600 "$native_tests" --gtest_filter='Reader.*:SourceText.*' --gtest_brief=1
fi
