#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang, ASan and UBSan in
# build/fuzz/, and runs each one for a bounded time on its committed seed
# corpus (fuzz/corpus/<target>/). Every seed runs first, so an input that
# once failed and was added to a corpus is replayed on every run.
#
# usage: scripts/fuzz.sh [SECONDS] [TARGET...]
#   SECONDS  per target; default $FUZZ_SECONDS, else 60
#   TARGET   request, flow_loader, call, native; default all four (native
#            only where the fuzz build found GDAL)
#
# Exit status: 0 when every target ran clean, 1 when one found a failure
# (the input is kept in build/fuzz/artifacts/<target>/).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-${FUZZ_SECONDS:-60}}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(request flow_loader call native)

bash scripts/install-fuzz-tools.sh
cmake -S fuzz -B build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz -j"$(nproc)" >/dev/null

status=0
for target in "${targets[@]}"; do
    if [ ! -x "build/fuzz/fuzz_$target" ] && [ "$target" = native ]; then
        echo "== fuzz native: not built (no GDAL here)"
        continue
    fi
    # New inputs go to a corpus inside the build tree, not into the sources.
    work=build/fuzz/corpus/$target
    artifacts=build/fuzz/artifacts/$target/
    log=build/fuzz/fuzz_$target.log
    mkdir -p "$work" "$artifacts"
    dict=()
    [ -f "fuzz/$target.dict" ] && dict=("-dict=fuzz/$target.dict")
    echo "== fuzz $target for ${seconds}s"
    if ./build/fuzz/fuzz_"$target" "${dict[@]}" -max_total_time="$seconds" -timeout=30 \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$artifacts" \
        "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
        grep -E '^stat::number_of_executed_units|^Done' "$log" || true
    else
        echo "fuzz $target: FAILED; the input is in $artifacts; end of $log:" >&2
        tail -n 60 "$log" >&2
        status=1
    fi
done
exit $status
