#!/usr/bin/env bash
# Runs the end-to-end requests under valgrind memcheck: marvot-navigate on
# the bundled example and on generated tables (a braided network that spends
# the N03 budget, a cycle, tables that end the process), each failing
# return value, and the hostile-input table of the robustness tests with its
# child processes. Any memcheck error, or a definite or indirect leak, fails.
#
# Everything runs in a temporary folder; nothing depends on files outside
# the repository. Builds a plain (unsanitized) tree in build/valgrind/.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$repo/scripts/install-deps.sh"
command -v valgrind >/dev/null || {
    echo "valgrind.sh: valgrind is missing" >&2
    exit 1
}
cmake -S "$repo" -B "$repo/build/valgrind" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$repo/build/valgrind" -j"$jobs" --target marvot-navigate marvot_robustness_tests >/dev/null

cli=$repo/build/valgrind/marvot-navigate
memcheck=(valgrind -q --tool=memcheck --error-exitcode=99 --leak-check=full
          --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect
          --track-fds=no)
work=$(mktemp -d /tmp/marvot-valgrind.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp -r "$repo/examples/walker" .

# A braided network: n diamonds whose arms are both main-kind, one of them
# rejoining by a branch link, so N03 re-walks the braids past its budget.
awk -v n=2000 'BEGIN {
    printf "from_id,to_id,branch_level,flow_code\r\n"
    for (k = 0; k < n; k++) {
        a = 3 * k + 1; b = a + 1; c = a + 2; next_a = a + 3
        printf "%d,%d,0,709\r\n%d,%d,0,709\r\n%d,%d,0,709\r\n%d,%d,1,709\r\n", a, b, a, c, b, next_a, c, next_a
    }
}' > braid_dflow.txt
# A cycle of main-kind links.
awk -v n=5000 'BEGIN {
    printf "from_id,to_id,branch_level,flow_code\r\n"
    for (r = 1; r < n; r++) printf "%d,%d,0,709\r\n", r, r + 1
    printf "%d,1,0,709\r\n", n
}' > cycle_dflow.txt
: > empty_dflow.txt
printf 'from_id,to_id,branch_level,flow_code\r\n,,,\r\n' > short_dflow.txt

failures=0
# run EXPECTED REQUEST: memcheck clean, and the status the request must get.
run() {
    local expected=$1 request=$2 status=0
    "${memcheck[@]}" "$cli" "$request" >/dev/null || status=$?
    if [ "$status" -eq 99 ]; then
        echo "valgrind.sh: memcheck errors for: $request" >&2
        failures=$((failures + 1))
    elif [ "$status" -ne "$expected" ]; then
        echo "valgrind.sh: status $status, expected $expected, for: $request" >&2
        failures=$((failures + 1))
    else
        echo "clean ($status): $request"
    fi
}

run 0 'N01`5329435`walker`walker/`none`./'
run 0 'N02`5329303`walker`walker/`none`./'
run 0 'N03`5329303`walker`walker/`none`./'
run 0 'N04`5329315`walker`walker/`none`./'
run 0 'N01N02N03N04`5329357`walker`walker/`none`./'
run 0 'N03`6001`braid`braid_`none`./'
run 0 'N01N04`1`braid`braid_`none`./'
run 0 'N01N02N03N04`1`cycle`cycle_`none`./'
run 1 'N01`1`missing`missing_`none`./'
run 1 'N01`1`empty`empty_`none`./'
run 1 'N03`1`short`short_`none`./'
run 2 '``````'
run 3 'N01`1`t`walker/`none`./nowhere/'
run 4 'N01`1`t`nowhere/`none`./'

# The hostile-input table in this process and in the children it starts;
# the ten-megabyte rows are left to the other builds, being slow here.
status=0
"${memcheck[@]}" --trace-children=yes "$repo/build/valgrind/tests/robustness/marvot_robustness_tests" \
    --gtest_filter='Table/HostileInput.*:-*ten_megabyte*' --gtest_brief=1 || status=$?
if [ "$status" -ne 0 ]; then
    echo "valgrind.sh: the hostile-input table under memcheck: status $status" >&2
    failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
    echo "valgrind.sh: $failures failed" >&2
    exit 1
fi
echo "valgrind.sh: every run clean"
