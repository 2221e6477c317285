#!/usr/bin/env bash
# Whole calls on a generated table, each a fresh process, median of 7:
# marvot-navigate N03 from the outlet of the largest basin and N04 from the
# headwater of its main stem, for 1 and for all threads; and, in the same
# run, the pandas + scipy script that a user would write instead (Debian's
# python3-pandas and python3-scipy), with the ratio.
#
# usage: scripts/bench-calls.sh BUILD DATA LINKS   (as scripts/bench.sh calls it)
set -euo pipefail
build=$1
data=$2
links=$3
bin=$build/bench
runs=7

# The table and its summary: marvot-bench-stages generates it when missing.
"$bin/marvot-bench-stages" --links "$links" --data-dir "$data" >/dev/null
count=$links
case "$count" in *k) count=$((${count%k} * 1000)) ;; *M) count=$((${count%M} * 1000000)) ;; esac
dir=$(ls -d "$data"/links-"$count"-seed-1-*/ | head -n 1)
summary=$dir/summary.txt
value() { sed -n "s/^$1=//p" "$summary"; }
outlet=$(value outlet)
headwater=$(value headwater)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$(cd "$dir" && pwd)/dflow.txt" "$work/g_dflow.txt"

# Median wall time in seconds of `runs` runs of the command.
median() {
    local times=() t0 t1
    for _ in $(seq "$runs"); do
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1 || { echo "bench-calls: failed: $*" >&2; return 1; }
        t1=$(date +%s%N)
        times+=($(( (t1 - t0) / 1000 )))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p" |
        awk '{ printf "%.3f", $1 / 1e6 }'
}

# The peer script lies beside the project's folder, or where MARVOT_PEER says.
peer=${MARVOT_PEER:-$(cd "$(dirname "$0")/.." && pwd)/../shared/peer/peer_nav.py}
have_peer=0
if [ -f "$peer" ] && /usr/bin/python3 -c 'import pandas, scipy' 2>/dev/null; then have_peer=1; fi

echo "== whole calls on $links links, median of $runs fresh processes"
printf '%-34s %10s %10s\n' "" "seconds" "peer/this"
for walk in N03 N04; do
    start=$outlet
    [ "$walk" = N04 ] && start=$headwater
    request="$walk\`$start\`bench\`g_\`none\`$work/"
    peer_s=""
    if [ "$have_peer" -eq 1 ]; then
        peer_s=$(median /usr/bin/python3 "$peer" "$work/g_dflow.txt" "$start" --walk "$walk" --engine scipy --out "$work/peer.txt")
        printf '%-34s %10s\n' "pandas + scipy, $walk" "$peer_s"
    fi
    for threads in 1 all; do
        if [ "$threads" = all ]; then
            s=$(median env -u MARVOT_THREADS "$build/marvot-navigate" "$request")
        else
            s=$(median env MARVOT_THREADS="$threads" "$build/marvot-navigate" "$request")
        fi
        ratio=""
        [ -n "$peer_s" ] && ratio=$(awk -v p="$peer_s" -v s="$s" 'BEGIN { printf "%.1f", p / s }')
        printf '%-34s %10s %10s\n' "marvot-navigate $walk, $threads threads" "$s" "$ratio"
    done
done
[ "$have_peer" -eq 1 ] || echo "(no pandas + scipy here: python3-pandas and python3-scipy give the ratio)"
