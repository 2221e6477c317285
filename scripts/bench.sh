#!/usr/bin/env bash
# Builds the benchmarks (Release, MARVOT_BENCHMARKS=ON) and runs them:
#   marvot-bench             load, build, each walk and the whole N03 call on
#                            generated tables of 100k, 1M and 3M links
#   marvot-bench-stages      one whole N03 call on the 3M table in a fresh
#                            process, stage by stage (read, parse, number,
#                            runs, walk, close), for 1, 2, 4 and all threads
#   whole calls              marvot-navigate N03 from the outlet and N04 from
#                            the main stem's headwater, median of 7 whole
#                            processes, against the pandas + scipy script
#                            (shared/peer) in the same run when Debian's
#                            python3-pandas and python3-scipy are present
#   marvot-bench-memory      peak resident memory of one whole N03 call on
#                            the 3M table, against the records' bytes as the
#                            file states them (16 a link; goal 3.5x)
#   marvot-bench-call-loop   1,000 calls in one process, failing ones among
#                            them: memory and open files stay flat
#   marvot-bench-distance    nearest for 1,000,000 random starts against 10,000
#                            targets, and upstream within 1%, 10%, 100% of the
#                            big basin, on generated lengths; then the same
#                            with scipy's dijkstra (bench/distance_peer.py),
#                            same answers required, when python3-scipy is there
#   marvot-bench-api         the program interface: open against a call's
#                            load stages, one N03 against its walk stage,
#                            8 threads against 1; then 10,000 random N03
#                            starts through Python's net.batch against the
#                            batch command (bench/python_batch.py)
#
# usage: scripts/bench.sh [--smoke] [--with-10m] [--with-25m] [marvot-bench options...]
#   --smoke     a short run for CI (100k links, tiny minimum time; no memory
#               goal, since at that size the process itself outweighs the
#               table): checks that every stage runs, measures nothing
#   --with-10m  adds the 10M-link table to marvot-bench (about 300 MB)
#   --with-25m  adds the stages and whole calls on 25M links (about 700 MB)
# Other arguments go to marvot-bench, e.g. --benchmark_filter=call.
# Generated tables are kept in $MARVOT_BENCH_DATA (default build/bench/bench-data).
#
# Exit status: 0 when every program ran and every check held.
set -euo pipefail
cd "$(dirname "$0")/.."

smoke=0
with_25m=0
bench_args=()
for arg in "$@"; do
    case "$arg" in
        --smoke) smoke=1 ;;
        --with-25m) with_25m=1 ;;
        *) bench_args+=("$arg") ;;
    esac
done

bash scripts/install-bench-tools.sh

build=build/bench
data=${MARVOT_BENCH_DATA:-$build/bench-data}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMARVOT_BENCHMARKS=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target marvot-gen-network marvot-bench \
    marvot-bench-memory marvot-bench-stages marvot-bench-call-loop \
    marvot-bench-api marvot-bench-distance marvot-navigate marvot
mkdir -p "$data"
bin=$build/bench
status=0

# api_bench LINKS STARTS: the program interface, and Python's batch against
# the batch command on the same random starts (when numpy is there).
api_bench() {
    echo "== the program interface ($1 links)"
    "$bin/marvot-bench-api" --links "$1" --starts "$2" --data-dir "$data" || { status=1; return; }
    local links table
    links=$(numfmt --from=si "${1^^}")
    table=$(ls -d "$data"/links-"$links"-seed-1-v*/ 2>/dev/null | tail -n 1)
    if /usr/bin/python3 -c "import numpy" 2>/dev/null && [ -n "$table" ]; then
        MARVOT_LIBRARY=$build/libmarvot.so /usr/bin/python3 bench/python_batch.py \
            "${table}dflow.txt" "$data/api-starts.txt" "$build/marvot-navigate" || status=1
    else
        echo "batch from Python: skipped (no numpy in /usr/bin/python3, or no table found)"
    fi
}

# distance_bench LINKS STARTS: the distance queries, then scipy's on the
# same files when /usr/bin/python3 has scipy and pandas.
distance_bench() {
    "$bin/marvot-bench-distance" --links "$1" --starts "$2" --data-dir "$data" || { status=1; return; }
    local links table
    links=$(numfmt --from=si "${1^^}")
    table=$(ls -d "$data"/links-"$links"-seed-1-v*/ 2>/dev/null | tail -n 1)
    if /usr/bin/python3 -c "import scipy, pandas" 2>/dev/null && [ -n "$table" ]; then
        /usr/bin/python3 bench/distance_peer.py "$table" || status=1
    else
        echo "scipy's dijkstra: skipped (no scipy or pandas in /usr/bin/python3, or no table found)"
    fi
}

if [ "$smoke" -eq 1 ]; then
    echo "== benchmark smoke run (100k links)"
    "$bin/marvot-bench" --smoke --data-dir="$data" "${bench_args[@]}" || status=1
    echo "== stages of one N03 call (100k links)"
    "$bin/marvot-bench-stages" --links 100k --data-dir "$data" || status=1
    echo "== peak memory of one N03 call (100k links, no goal)"
    "$bin/marvot-bench-memory" --links 100k --data-dir "$data" || status=1
    echo "== 1,000 calls in one process"
    "$bin/marvot-bench-call-loop" --links 5k --calls 1000 --data-dir "$data" || status=1
    api_bench 100k 200
    echo "== distances: nearest and upstream within a limit (100k links)"
    distance_bench 100k 10000
else
    # The peer script's libraries, for the ratio; a run without them says so.
    . scripts/apt-install.sh
    if ! have_package python3-pandas || ! have_package python3-scipy; then
        apt_install bench python3-pandas python3-scipy || true
    fi
    echo "== stage benchmarks"
    "$bin/marvot-bench" --data-dir="$data" \
        --benchmark_out="$build/bench-results.json" --benchmark_out_format=json \
        "${bench_args[@]}" || status=1
    sizes=(3M)
    [ "$with_25m" -eq 1 ] && sizes+=(25M)
    for links in "${sizes[@]}"; do
        for threads in 1 2 4 all; do
            echo "== stages of one N03 call in a fresh process ($links links, $threads threads)"
            if [ "$threads" = all ]; then
                "$bin/marvot-bench-stages" --links "$links" --data-dir "$data" || status=1
            else
                MARVOT_THREADS=$threads "$bin/marvot-bench-stages" --links "$links" --data-dir "$data" || status=1
            fi
        done
        bash scripts/bench-calls.sh "$build" "$data" "$links" || status=1
    done
    echo "== peak memory of one N03 call (3M links, goal 3.5x the records' 16 bytes a link)"
    "$bin/marvot-bench-memory" --links 3M --data-dir "$data" --goal 3.5 || status=1
    echo "== 1,000 calls in one process"
    "$bin/marvot-bench-call-loop" --links 20k --calls 1000 --data-dir "$data" || status=1
    api_bench 3M 10000
    echo "== distances: nearest for 1,000,000 starts, upstream within 1%, 10%, 100% of the big basin"
    distance_bench 3M 1000000
fi
exit "$status"
