#!/usr/bin/env bash
# Builds everything and runs every test: the unit and end-to-end tests, the
# g++ and clang++ builds, sanitizers, fuzzing, the Windows builds under wine
# and a short benchmark run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
bash scripts/install-deps.sh
# numpy, pandas and pytest for the Python package (its tests are CTest entries).
bash scripts/install-python-deps.sh

echo "== g++ build and tests"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$jobs"
ctest --test-dir build/release -j"$jobs" --output-on-failure

echo "== clang++ build and tests"
cmake -S . -B build/clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/clang -j"$jobs"
ctest --test-dir build/clang -j"$jobs" --output-on-failure

echo "== ASan + UBSan build and tests"
bash scripts/sanitize.sh

echo "== ThreadSanitizer: threads navigating one network"
bash scripts/tsan.sh

echo "== valgrind memcheck on the end-to-end requests"
bash scripts/valgrind.sh

echo "== fuzzing (60 s a target; FUZZ_SECONDS changes it)"
bash scripts/fuzz.sh

# --- Windows: cross-built DLLs, programs and platform tests run under wine
# (scripts/windows-test.sh; skipped with the reason when the tools cannot be
# installed, a failure with CI=true).
echo "== Windows builds under wine"
bash scripts/windows-test.sh

echo "== benchmark smoke runs (the programs run and their checks hold; no timing goal)"
bash scripts/bench.sh --smoke
bash scripts/bench-toolkit.sh --smoke
