#!/usr/bin/env bash
# Benchmarks the command-line program's batch and check commands on a
# generated flow table (bench/gen_network.cpp):
#   batch   10,000 random starts with N03 and N04 in one run, against
#           separate calls (a sample of them timed, scaled to 10,000);
#           goal: 50 times faster or more
#   check   the whole table; goal: under 3 seconds
# Along the way the sampled starts' separate results.txt files are compared
# with a batch of the same starts, row for row.
#
# usage: scripts/bench-toolkit.sh [--smoke]
#   --smoke   a short run for CI (100k links, 200 starts, 5 sampled calls):
#             checks that everything runs and agrees, holds no goal
# Generated tables are kept in $MARVOT_BENCH_DATA (default build/bench/bench-data).
#
# Exit status: 0 when everything ran, agreed, and (full run) met its goals.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

smoke=0
for arg in "$@"; do
    case "$arg" in
        --smoke) smoke=1 ;;
        *) echo "usage: scripts/bench-toolkit.sh [--smoke]" >&2; exit 64 ;;
    esac
done

if [ "$smoke" -eq 1 ]; then
    links=100k starts_wanted=200 sampled=5
else
    links=3M starts_wanted=10000 sampled=20
fi

bash scripts/install-bench-tools.sh >/dev/null
# The build of scripts/bench.sh, shared: same options, one more target.
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMARVOT_BENCHMARKS=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target marvot-gen-network marvot-navigate >/dev/null
cli=$root/$build/marvot-navigate
gen=$root/$build/bench/marvot-gen-network

data=${MARVOT_BENCH_DATA:-$root/build/bench/bench-data}
mkdir -p "$data"
data=$(cd "$data" && pwd)
table=$data/toolkit-$links.txt
info=$data/toolkit-$links.info
# Made again whenever the generator is newer than the table.
if [ ! -s "$table" ] || [ ! -s "$info" ] || [ "$gen" -nt "$table" ]; then
    "$gen" --links "$links" --seed 1 --out "$table" --info "$info" 2>/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# Random starts: reaches drawn from the table's lines, the same every run.
records=$(($(wc -l < "$table") - 1))
awk -F, -v n="$starts_wanted" -v records="$records" 'BEGIN { srand(7) }
    NR > 1 && rand() < 1.5 * n / records { print $1; if (++taken == n) exit }' \
    "$table" > "$work/starts.txt"
starts=$(wc -l < "$work/starts.txt")
echo "== table: $links links ($records records), $starts random starts"

status=0

echo "== batch: N03,N04 from every start, one load"
t0=$(now)
"$cli" batch --table "$table" --checks N03,N04 --starts "$work/starts.txt" \
    --out "$work/batch.csv" 2>"$work/batch.err"
t1=$(now)
batch_s=$(seconds "$t0" "$t1")
rows=$(($(wc -l < "$work/batch.csv") - 1))
echo "batch: $batch_s s, $rows rows ($(tail -n 1 "$work/batch.err"))"

echo "== separate calls: the first $sampled starts, each a request N03N04"
mkdir -p "$work/net"
ln -s "$table" "$work/net/dflow.txt"
head -n "$sampled" "$work/starts.txt" > "$work/sample.txt"
: > "$work/separate.csv"
echo "start_id,com_id" > "$work/separate.csv"
t0=$(now)
while read -r start; do
    (cd "$work" && "$cli" "N03N04\`$start\`bench\`net/\`none\`./") \
        || { echo "separate call from $start failed" >&2; status=1; }
    tail -n +2 "$work/net/results.txt" | tr -d '\r' | sed "s/^/$start,/" >> "$work/separate.csv"
done < "$work/sample.txt"
t1=$(now)
sample_s=$(seconds "$t0" "$t1")
per_call=$(awk -v s="$sample_s" -v n="$sampled" 'BEGIN { printf "%.4f", s / n }')
projected=$(awk -v p="$per_call" -v n="$starts" 'BEGIN { printf "%.1f", p * n }')
speedup=$(awk -v p="$projected" -v b="$batch_s" 'BEGIN { printf "%.0f", p / b }')
echo "separate: $sample_s s for $sampled calls, $per_call s a call," \
     "$projected s projected for $starts"
echo "speed-up of the batch: ${speedup}x (goal 50x)"

"$cli" batch --table "$table" --checks N03,N04 --starts "$work/sample.txt" \
    --out "$work/sample.csv" 2>/dev/null
if cmp -s "$work/sample.csv" "$work/separate.csv"; then
    echo "the sampled starts' batch rows equal their separate results, row for row"
else
    echo "FAIL: the batch rows of the sampled starts differ from separate calls" >&2
    status=1
fi

echo "== check: the whole table"
t0=$(now)
check_status=0
"$cli" check --table "$table" > "$work/check.out" 2>&1 || check_status=$?
t1=$(now)
check_s=$(seconds "$t0" "$t1")
echo "check: $check_s s (goal under 3 s), exit status $check_status"
grep -E '^(links|reaches|divergences|basins|longest main stem.*|faults|warnings):' "$work/check.out"
if [ "$check_status" -gt 1 ]; then
    echo "FAIL: check could not read the table" >&2
    status=1
fi
# The generator's own account of its largest basin: the reaches upstream of
# the outlet over 709 and 714 links (its dead ends of other codes left out,
# as they are no part of a basin here), and its deepest headwater.
gen_outlet=$(sed -n 's/^outlet=//p' "$info")
gen_size=$(sed -n 's/^outlet_upstream=//p' "$info")
echo "generator: largest basin outlet $gen_outlet, $gen_size reaches;" \
     "headwater $(sed -n 's/^headwater=//p' "$info")," \
     "$(sed -n 's/^headwater_depth=//p' "$info") reaches to the outlet"
# The basins are listed largest first.
largest=$(grep -m 1 '^basin: ' "$work/check.out" || true)
echo "$largest"
if [ "${largest#basin: outlet $gen_outlet, $gen_size reaches, }" = "$largest" ]; then
    echo "FAIL: check's largest basin differs from the generator's" >&2
    status=1
fi

if [ "$smoke" -eq 0 ]; then
    if [ "$speedup" -lt 50 ]; then echo "FAIL: batch speed-up below 50x" >&2; status=1; fi
    if awk -v c="$check_s" 'BEGIN { exit !(c >= 3) }'; then
        echo "FAIL: check took 3 s or more" >&2; status=1
    fi
fi
exit "$status"
