#!/usr/bin/env bash
# The native reader on a generated NHDPlusV2-like flowline GeoPackage (the
# generated table of LINKS links, 3M by default, one straight two-point line
# a reach: bench/native_gpkg.cpp), whole processes, each timed in pairs with
# the peer (the two in turn, 7 times), so that a machine whose speed drifts
# moves both alike:
#   peer     GDAL's own fastest full read of the nine fields the reader takes
#            (the layer's Arrow stream, the other fields and the geometry
#            ignored: bench/native_peer.cpp)
#   reader   read_native_network into a network (bench/native_bench.cpp)
#   import   marvot-navigate import of the same file, every table written
#   batch    marvot-navigate batch --table SOURCE, one N01 walk: the source
#            read straight into the command's network
#   distance marvot-navigate distance --table SOURCE --lengths source, one
#            short walk: the same, with the source's lengths
# each with the median of its times, the peer's, and the median of the
# ratios of the pairs (first, the reader's seconds and the stages of the
# network built from what it read: by ids, and by its rows), and the peak memory of one run of each (GNU time's
# maximum resident set). Then marvot-navigate distance on the
# imported table and lengths: one short walk (a start and its neighbours,
# where finding the arrival bits would not pay) and 10,000 starts walking
# down (where they do).
#
# usage: scripts/bench-native.sh [LINKS]
# The GeoPackage is kept in $MARVOT_BENCH_DATA (default build/bench/bench-data).
# With MARVOT_BENCH_BEFORE naming another build's marvot-navigate, its
# import and distance are timed in the same run, each after ours.
set -euo pipefail
cd "$(dirname "$0")/.."
links=${1:-3M}
runs=5
pairs=${MARVOT_BENCH_PAIRS:-7}

build=build/bench
data=${MARVOT_BENCH_DATA:-$build/bench-data}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMARVOT_BENCHMARKS=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j8 --target marvot-gen-native marvot-bench-native-peer \
    marvot-bench-native marvot-navigate >/dev/null
bin=$build/bench
gpkg=$("$bin/marvot-gen-native" --links "$links" --data-dir "$data")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Median wall time in seconds of `runs` runs of the command.
median() {
    local times=() t0 t1
    for _ in $(seq "$runs"); do
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1 || { echo "bench-native: failed: $*" >&2; return 1; }
        t1=$(date +%s%N)
        times+=($(( (t1 - t0) / 1000 )))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p" |
        awk '{ printf "%.3f", $1 / 1e6 }'
}

# The command in pairs with the peer, in turn: "COMMAND_MEDIAN PEER_MEDIAN
# RATIO_MEDIAN" in seconds, the ratio the median of the pairs' ratios.
paired() {
    local ours=() theirs=() ratios=() t0 t1 t2
    for _ in $(seq "$pairs"); do
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1 || { echo "bench-native: failed: $*" >&2; return 1; }
        t1=$(date +%s%N)
        "$bin/marvot-bench-native-peer" "$gpkg" >/dev/null 2>&1 ||
            { echo "bench-native: the peer failed" >&2; return 1; }
        t2=$(date +%s%N)
        ours+=($(( (t1 - t0) / 1000 )))
        theirs+=($(( (t2 - t1) / 1000 )))
        ratios+=("$(awk -v a=$(( t1 - t0 )) -v b=$(( t2 - t1 )) 'BEGIN { printf "%.4f", a / b }')")
    done
    local mid=$(( (pairs + 1) / 2 ))
    printf '%s %s %s\n' \
        "$(printf '%s\n' "${ours[@]}" | sort -n | sed -n "${mid}p")" \
        "$(printf '%s\n' "${theirs[@]}" | sort -n | sed -n "${mid}p")" \
        "$(printf '%s\n' "${ratios[@]}" | sort -g | sed -n "${mid}p")" |
        awk '{ printf "%.3f %.3f %.2f\n", $1 / 1e6, $2 / 1e6, $3 }'
}

# The peak resident MiB of one run of the command; "?" without GNU time.
peak() {
    [ -x /usr/bin/time ] || { printf '?'; return 0; }
    /usr/bin/time -f '%M' -o "$work/peak" "$@" >/dev/null 2>&1 ||
        { echo "bench-native: failed: $*" >&2; return 1; }
    awk '{ printf "%.0f", $1 / 1024 }' "$work/peak"
}

echo "== $gpkg ($(du -h "$gpkg" | cut -f1))"
# The network that distance builds from the source, by the records' ids
# and by the reader's rows, stage by stage.
"$bin/marvot-bench-native" --network 64 "$gpkg"
"$build/marvot-navigate" import "$gpkg" --out "$work/import" >/dev/null 2>&1
first=$(awk -F, 'NR == 2 { print $1 }' "$work/import/dflow.txt")
# Sets `cmd` to the command timed against the peer under `name`.
command_of() {
    case $1 in
        reader) cmd=("$bin/marvot-bench-native" "$gpkg") ;;
        import) cmd=("$build/marvot-navigate" import "$gpkg" --out "$work/import") ;;
        batch) cmd=("$build/marvot-navigate" batch --table "$gpkg" --checks N01 --reach "$first"
                    --out "$work/batch.csv") ;;
        distance) cmd=("$build/marvot-navigate" distance --table "$gpkg" --lengths source
                       --reach "$first" --direction up --max 0 --out "$work/distance.csv") ;;
    esac
}
declare -A seconds
printf '%-9s %8s %8s %8s %8s\n' "" seconds "peer s" "/ peer" "peak MiB"
printf '%-9s %8s %8s %8s %8s\n' peer "" "" "" "$(peak "$bin/marvot-bench-native-peer" "$gpkg")"
for name in reader import batch distance; do
    command_of "$name"
    read -r ours theirs ratio < <(paired "${cmd[@]}")
    seconds[$name]=$ours
    printf '%-9s %8s %8s %8s %8s\n' "$name" "$ours" "$theirs" "$ratio" "$(peak "${cmd[@]}")"
done
import=${seconds[import]}

# The distance command on the imported table: whole processes, loading included.
table=$work/import/dflow.txt
lengths=$work/import/lengths.txt
awk -F, 'NR > 1 && NR % 421 == 0 { print $1 }' "$table" | head -n 10000 >"$work/starts.txt"
short=(distance --table "$table" --lengths "$lengths" --reach "$first" --direction up --max 0
       --out "$work/short.csv")
many=(distance --table "$table" --lengths "$lengths" --starts "$work/starts.txt" --direction down
      --out "$work/many.csv")
short_s=$(median "$build/marvot-navigate" "${short[@]}")
many_s=$(median "$build/marvot-navigate" "${many[@]}")
printf 'distance, one short walk       %8s s\n' "$short_s"
printf 'distance, 10,000 starts down   %8s s  (%s rows)\n' "$many_s" "$(($(wc -l <"$work/many.csv") - 1))"

before=${MARVOT_BENCH_BEFORE:-}
[ -n "$before" ] || exit 0
before_import=$(median "$before" import "$gpkg" --out "$work/before")
before_short=$(median "$before" "${short[@]}")
before_many=$(median "$before" "${many[@]}")
cmp -s "$work/import/dflow.txt" "$work/before/dflow.txt" || echo "bench-native: dflow.txt differs from $before" >&2
awk -v i="$import" -v bi="$before_import" -v s="$short_s" -v bs="$before_short" \
    -v m="$many_s" -v bm="$before_many" 'BEGIN {
    printf "before: import %.3f s (%.2f x), short walk %.3f s (%.2f x), 10,000 starts %.3f s (%.2f x)\n",
        bi, i / bi, bs, s / bs, bm, m / bm }'
