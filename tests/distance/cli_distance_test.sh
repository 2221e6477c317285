#!/usr/bin/env bash
# marvot-navigate distance, nearest and check --lengths: whole outputs on a
# divergence whose minor path is the short way, and the exit statuses.
# usage: cli_distance_test.sh CLI
set -uo pipefail
cli=$1
. "$(dirname "$0")/../support/cli_checks.sh"
printf 'from_id,to_id,branch_level,flow_code\r\n55000100000001,2,0,709\r\n55000100000001,3,1,709\r\n2,4,0,709\r\n3,4,1,709\r\n4,5,0,709\r\n' > "$w/dflow.txt"
printf 'reach_id,length\n55000100000001,1\n2,10\n3,0.1\n4,5\n5,2\n77,1\n' > "$w/lengths.csv"
printf '5\n\n4\n' > "$w/starts.txt"
printf '55000100000001\n3\n' > "$w/targets.txt"

"$cli" distance --table "$w/dflow.txt" --lengths "$w/lengths.csv" --reach 55000100000001 \
  --direction down > "$w/out" 2> "$w/err"
status distance 0 $?
printf 'start_id,com_id,distance\n55000100000001,55000100000001,0\n55000100000001,2,1\n55000100000001,3,1\n55000100000001,4,1.1\n55000100000001,5,6.1\n' > "$w/want"
expect distance "$w/want" "$w/out"
printf 'marvot-navigate distance: %s: 1 id is no reach of the network (the first, 77, on line 7)\n' "$w/lengths.csv" > "$w/want"
expect distance-stderr "$w/want" "$w/err"

"$cli" distance --table "$w/dflow.txt" --starts "$w/starts.txt" --reach 9 --direction up --max 7 > "$w/out"
status distance-max 0 $?
printf 'start_id,com_id,distance\n5,5,0\n5,4,1\n5,2,2\n5,3,2\n5,55000100000001,3\n4,4,0\n4,2,1\n4,3,1\n4,55000100000001,2\n9,9,0\n' > "$w/want"
expect distance-max "$w/want" "$w/out"

"$cli" nearest --table "$w/dflow.txt" --lengths "$w/lengths.csv" --starts "$w/starts.txt" \
  --targets "$w/targets.txt" --direction up --k 2 --max 6 > "$w/out" 2>/dev/null
status nearest 0 $?
printf 'start_id,target_id,distance\n5,,\n4,3,5\n4,55000100000001,5.1\n' > "$w/want"
expect nearest "$w/want" "$w/out"
"$cli" nearest --table "$w/dflow.txt" --reach 5 --reach 3 --targets "$w/targets.txt" --direction down > "$w/out"
printf 'start_id,target_id,distance\n5,,\n3,3,0\n' > "$w/want"
expect nearest-none "$w/want" "$w/out"

printf 'reach_id,length\n55000100000001,1\n2,-10\n' > "$w/bad.csv"
"$cli" distance --table "$w/dflow.txt" --lengths "$w/bad.csv" --reach 2 --direction up > /dev/null 2> "$w/err"
status bad-lengths 2 $?
printf 'marvot-navigate distance: %s: line 3: reach 2 has a negative length, -10\n' "$w/bad.csv" > "$w/want"
expect bad-lengths "$w/want" "$w/err"
"$cli" distance --table "$w/dflow.txt" --lengths "$w/bad.csv" --missing-length zero --reach 2 \
  --direction down > "$w/out" 2> "$w/err"
status lenient 0 $?
printf 'start_id,com_id,distance\n2,2,0\n2,4,0\n2,5,0\n' > "$w/want"
expect lenient "$w/want" "$w/out"
printf 'marvot-navigate distance: %s: warning: %s\n' "$w/bad.csv" 'line 3: reach 2 has a negative length, -10: taken as 0' \
  "$w/bad.csv" 'reach 3 has no length: taken as 0' "$w/bad.csv" 'reach 4 has no length: taken as 0' \
  "$w/bad.csv" 'reach 5 has no length: taken as 0' > "$w/want"
expect lenient-stderr "$w/want" "$w/err"

"$cli" distance --table "$w/dflow.txt" --reach 2 > /dev/null 2>&1; status no-direction 64 $?
"$cli" distance --table "$w/dflow.txt" --reach 2 --direction sideways > /dev/null 2>&1; status bad-direction 64 $?
"$cli" distance --table "$w/dflow.txt" --reach 2 --direction up --max -1 > /dev/null 2>&1; status bad-max 64 $?
"$cli" nearest --table "$w/dflow.txt" --reach 2 --direction up > /dev/null 2>&1; status no-targets 64 $?
"$cli" distance --table "$w/none.txt" --reach 2 --direction up > /dev/null 2>&1; status no-table 2 $?

"$cli" check --table "$w/dflow.txt" --lengths "$w/bad.csv" > "$w/out"
status check-lengths 1 $?
grep -qx "lengths: $w/bad.csv: line 3: reach 2 has a negative length, -10" "$w/out" || { echo "FAIL check-lengths text"; fails=$((fails + 1)); }
"$cli" check --table "$w/dflow.txt" --lengths "$w/lengths.csv" > "$w/out"
status check-lengths-good 0 $?
tail -n 2 "$w/out" > "$w/tail"
printf 'lengths: %s: every reach has a length\nlengths: %s: 1 id is no reach of the network (the first, 77, on line 7)\n' "$w/lengths.csv" "$w/lengths.csv" > "$w/want"
expect check-lengths-good "$w/want" "$w/tail"

[ "$fails" -eq 0 ] && echo "distance cli: every case passed"
exit $((fails > 0))
