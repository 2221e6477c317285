#!/usr/bin/env bash
# marvot-navigate attributes: the whole output of a braid with a tributary
# and a loop beside it, with lengths and areas and without, what standard
# error says, and the exit statuses.
# usage: cli_attributes_test.sh CLI
set -uo pipefail
cli=$1
. "$(dirname "$0")/../support/cli_checks.sh"
header='reach_id,hydroseq,terminal_id,levelpath_id,pathlength,arbolate_sum,total_area,divergence_routed_area,stream_order,stream_calc,upstream_count'
printf 'from_id,to_id,branch_level,flow_code\r\n0,10,0,709\r\n10,20,0,709\r\n10,30,1,709\r\n20,40,0,709\r\n30,40,0,709\r\n50,40,0,709\r\n40,60,0,709\r\n60,0,0,709\r\n70,80,0,709\r\n80,70,0,709\r\n' > "$w/dflow.txt"
printf 'reach_id,length\r\n10,1.5\r\n20,2\r\n30,0.25\r\n40,3\r\n50,1\r\n60,4\r\n70,1\r\n80,2\r\n99,1\r\n' > "$w/lengths.csv"
printf 'reach_id,area\n10,1\n20,2\n30,3\n40,4\n50,5\n60,6\n70,7\n80,8\n' > "$w/areas.csv"

"$cli" attributes --table "$w/dflow.txt" --lengths "$w/lengths.csv" --areas "$w/areas.csv" \
  --out "$w/out.csv" 2> "$w/err"
status with-inputs 0 $?
{ echo "$header"
  printf '10,8,60,1,9,1.5,1,1,1,1,1\n20,5,60,1,7,3.5,3,3,1,1,2\n30,6,60,6,7,1.75,4,3,1,0,2\n'
  printf '40,4,60,1,4,7.75,15,15,2,2,5\n50,7,60,7,7,1,5,5,1,1,1\n60,1,60,1,0,11.75,21,21,2,2,6\n'
  printf '70,2,70,2,0,3,15,15,1,1,2\n80,3,70,2,1,3,15,8,1,1,2\n'; } > "$w/want"
expect with-inputs "$w/want" "$w/out.csv"
printf 'marvot-navigate attributes: %s: 1 id is no reach of the network (the first, 99, on line 10)\nmarvot-navigate attributes: warning: reaches 70 80 lie on a loop, taken as one reach\n' "$w/lengths.csv" > "$w/want"
expect with-inputs-stderr "$w/want" "$w/err"

# Without lengths the distances count reaches; without areas both fields are empty.
"$cli" attributes --table "$w/dflow.txt" > "$w/out" 2>/dev/null
status bare 0 $?
{ echo "$header"
  printf '10,8,60,1,3,1,,,1,1,1\n20,5,60,1,2,2,,,1,1,2\n30,6,60,6,2,2,,,1,0,2\n'
  printf '40,4,60,1,1,5,,,2,2,5\n50,7,60,7,2,1,,,1,1,1\n60,1,60,1,0,6,,,2,2,6\n'
  printf '70,2,70,2,0,2,,,1,1,2\n80,3,70,2,1,2,,,1,1,2\n'; } > "$w/want"
expect bare "$w/want" "$w/out"

# A reach with no length is an error, as for distance; the old output stays.
printf 'reach_id,length\n10,1\n' > "$w/short.csv"
cp "$w/out.csv" "$w/kept"
"$cli" attributes --table "$w/dflow.txt" --lengths "$w/short.csv" --out "$w/out.csv" 2> "$w/err"
status missing-length 2 $?
printf 'marvot-navigate attributes: %s: reach 20 has no length (and 6 more reaches)\n' "$w/short.csv" > "$w/want"
expect missing-length-stderr "$w/want" "$w/err"
expect missing-length-kept "$w/kept" "$w/out.csv"

printf 'reach_id,area\n10,1\n10,2\n' > "$w/twice.csv"
"$cli" attributes --table "$w/dflow.txt" --areas "$w/twice.csv" > /dev/null 2> "$w/err"
status two-areas 2 $?
printf 'marvot-navigate attributes: %s: lines 2 and 3: reach 10 has two areas\n' "$w/twice.csv" > "$w/want"
expect two-areas-stderr "$w/want" "$w/err"

"$cli" attributes --table "$w/dflow.txt" --out "$w/dflow.txt" 2> "$w/err"
status out-is-input 2 $?
printf 'marvot-navigate attributes: --out %s names the flow table %s\n' "$w/dflow.txt" "$w/dflow.txt" > "$w/want"
expect out-is-input-stderr "$w/want" "$w/err"

"$cli" attributes --table "$w/none.txt" 2> /dev/null
status no-table 2 $?
printf 'from_id,to_id,branch_level,flow_code\n' > "$w/empty.txt"
"$cli" attributes --table "$w/empty.txt" 2> "$w/err"
status no-record 2 $?
printf 'marvot-navigate attributes: the flow table %s holds no record\n' "$w/empty.txt" > "$w/want"
expect no-record-stderr "$w/want" "$w/err"

while read -r name args; do
  # shellcheck disable=SC2086
  "$cli" attributes $args > /dev/null 2> "$w/err"
  status "$name" 64 $?
done <<ARGS
no-table-option --lengths $w/lengths.csv
unknown-option --table $w/dflow.txt --level x
twice --table $w/dflow.txt --table $w/dflow.txt
stray --table $w/dflow.txt extra
no-value --table
ARGS
"$cli" attributes --table "$w/dflow.txt" --bogus 2> "$w/err"
printf "marvot-navigate attributes: unknown option --bogus\nTry 'marvot-navigate attributes --help'.\n" > "$w/want"
expect usage-stderr "$w/want" "$w/err"
"$cli" attributes --help > "$w/out"
status help 0 $?
grep -q '^usage: marvot-navigate attributes --table PATH' "$w/out" || { echo "FAIL help text"; fails=$((fails + 1)); }

# Catchment sums of two columns: a missing value adds 0, a sum that no
# value reached is empty (30's routed pop, the loop's every sum).
printf 'reach_id,pop,rain\n10,1,\n20,2,\n30,,\n40,4,0.5\n50,,2\n60,1,\n99,5,5\n' > "$w/acc.csv"
"$cli" attributes --table "$w/dflow.txt" --accumulate "$w/acc.csv" > "$w/out" 2> "$w/err"
status accumulate 0 $?
{ echo "$header,pop_total,pop_routed,rain_total,rain_routed"
  printf '10,8,60,1,3,1,,,1,1,1,1,1,,\n20,5,60,1,2,2,,,1,1,2,3,3,,\n30,6,60,6,2,2,,,1,0,2,1,,,\n'
  printf '40,4,60,1,1,5,,,2,2,5,7,7,2.5,2.5\n50,7,60,7,2,1,,,1,1,1,,,2,2\n60,1,60,1,0,6,,,2,2,6,8,8,2.5,2.5\n'
  printf '70,2,70,2,0,2,,,1,1,2,,,,\n80,3,70,2,1,2,,,1,1,2,,,,\n'; } > "$w/want"
expect accumulate "$w/want" "$w/out"
printf 'marvot-navigate attributes: %s: 1 id is no reach of the network (the first, 99, on line 8)\nmarvot-navigate attributes: warning: reaches 70 80 lie on a loop, taken as one reach\n' "$w/acc.csv" > "$w/want"
expect accumulate-stderr "$w/want" "$w/err"

# Level paths: a weight puts 50 on 40's level path; a name then puts 30 on
# it, though lighter; without either 20 goes on.
printf 'reach_id,w\n50,9\n20,1\n' > "$w/w.csv"
# Quoted as ogr2ogr writes its CSV, ids too.
printf 'reach_id,gnis\n"40","Big, River"\n30,"Big, River"\n20,Other\n' > "$w/n.csv"
while read -r name want args; do
  # shellcheck disable=SC2086
  "$cli" attributes --table "$w/dflow.txt" $args 2> /dev/null | cut -d, -f4 | tr '\n' ' ' > "$w/out"
  # shellcheck disable=SC2086
  printf '%s ' levelpath_id ${want//,/ } > "$w/want"
  expect "level-$name" "$w/want" "$w/out"
done <<ARGS
union 1,1,6,1,7,1,2,2 --weight union
routed 1,1,6,1,7,1,2,2 --weight routed
weight 5,5,6,1,1,1,2,2 --weight $w/w.csv
named 5,5,1,1,7,1,2,2 --weight $w/w.csv --name $w/n.csv
ARGS

# A table of columns with an error: exit 2, the line and what is wrong.
while read -r name option text message; do
  printf "$text" > "$w/bad.csv"
  "$cli" attributes --table "$w/dflow.txt" "$option" "$w/bad.csv" > /dev/null 2> "$w/err"
  status "columns-$name" 2 $?
  printf 'marvot-navigate attributes: %s: %s\n' "$w/bad.csv" "$message" > "$w/want"
  expect "columns-$name-stderr" "$w/want" "$w/err"
done <<'ROWS'
not-number --accumulate reach_id,pop\n10,x\n line 2: reach 10 has a pop that is not a number, "x"
fields --accumulate reach_id,pop,rain\n10,1\n line 2: 2 fields where the header has 3
one-field --accumulate reach_id,pop\n\n10\n line 3: 1 field where the header has 2
twice --accumulate reach_id,pop\n10,1\n10,2\n lines 2 and 3: reach 10 stands twice
header --weight id,w\n10,1\n line 1: expected a header reach_id,NAME,..., found "id,w"
two-weights --weight reach_id,a,b\n10,1,2\n the weights table has 2 columns after reach_id; it takes one
open-quote --name reach_id,gnis\n10,"Big\n line 2: a quoted field does not close: "10,\"Big"
column-twice --accumulate reach_id,a,a\n line 1: column a stands twice
ROWS

# A network of many blocks of rows, ids out of dense order, braids, areas and
# sums with gaps: the file is the same bytes on one thread, on two (blocks
# written while later ones are formatted) and on six (one batch), and
# its first eleven columns are the rows without --accumulate.
awk 'BEGIN { print "from_id,to_id,branch_level,flow_code"; n = 40000
  for (i = 1; i <= n; ++i) id[i] = (i * 7919) % 1000003 + 1
  print id[1] ",0,0,709"
  for (i = 2; i <= n; ++i) {
    p = int(i / 2); print id[i] "," id[p] ",0,709"
    if (i % 97 == 0 && p > 1) print id[i] "," id[p - 1] ",1,709"
  } }' > "$w/many.txt"
awk -F, 'NR > 1 && !seen[$1]++ { n++; print $1 "," (n % 5) * 0.3 "," n % 7 "," (n % 4 ? n / 8 : "") }' \
  "$w/many.txt" > "$w/many-values"
{ echo reach_id,area; cut -d, -f1,2 "$w/many-values"; } > "$w/many-areas.csv"
{ echo reach_id,pop,rain; cut -d, -f1,3,4 "$w/many-values"; } > "$w/many-acc.csv"
for threads in 1 2 6; do
  MARVOT_THREADS=$threads "$cli" attributes --table "$w/many.txt" --areas "$w/many-areas.csv" \
    --accumulate "$w/many-acc.csv" --out "$w/many-$threads.csv" 2> /dev/null
  status "many-$threads-threads" 0 $?
done
expect many-2-threads "$w/many-1.csv" "$w/many-2.csv"
expect many-6-threads "$w/many-1.csv" "$w/many-6.csv"
[ "$(wc -l < "$w/many-6.csv")" -eq 40001 ] || { echo "FAIL many-rows"; fails=$((fails + 1)); }
[ "$(head -n 1 "$w/many-6.csv")" = "$header,pop_total,pop_routed,rain_total,rain_routed" ] ||
  { echo "FAIL many-header"; fails=$((fails + 1)); }
MARVOT_THREADS=6 "$cli" attributes --table "$w/many.txt" --areas "$w/many-areas.csv" > "$w/many-plain.csv" 2> /dev/null
cut -d, -f1-11 "$w/many-6.csv" > "$w/many-cut.csv"
expect many-plain-columns "$w/many-plain.csv" "$w/many-cut.csv"
# Some sums are empty and some not, so both kinds of field are written.
grep -q ',$' "$w/many-6.csv" || { echo "FAIL many-empty-sums"; fails=$((fails + 1)); }
[ "$(cut -d, -f15 "$w/many-6.csv" | grep -c '[0-9]')" -gt 0 ] || { echo "FAIL many-rain-sums"; fails=$((fails + 1)); }

[ "$fails" -eq 0 ] && echo "all attributes command checks pass"
exit $((fails > 0))
