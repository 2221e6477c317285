#!/usr/bin/env bash
# marvot-navigate attributes --weight FIELD and --name FIELD on a small
# GeoJSON source of seven reaches: the whole output where a name, a number
# read as a name and a weight each choose against the arbolate sum, a table
# beside the source in place of its field, and the errors that list the
# fields. Only in a build with GDAL.
# usage: cli_attribute_fields_test.sh CLI
set -uo pipefail
cli=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
. "$(dirname "$0")/../support/cli_checks.sh"
header='reach_id,hydroseq,terminal_id,levelpath_id,pathlength,arbolate_sum,total_area,divergence_routed_area,stream_order,stream_calc,upstream_count'
# 2 and 3 join at the outlet 1, 4 and 5 at 2, 6 and 7 at 3. gnis: Oak on
# 1, 3 and 7, blanks alone (no name) on 2, a null on 4; code: the same as
# numbers; w: a weight on all but 5.
cat > "$w/reaches.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"id":1,"to":0,"len":1,"gnis":"Oak","w":1,"code":5},"geometry":null},
{"type":"Feature","properties":{"id":2,"to":1,"len":5,"gnis":"  ","w":2,"code":null},"geometry":null},
{"type":"Feature","properties":{"id":3,"to":1,"len":1,"gnis":"Oak","w":3,"code":5},"geometry":null},
{"type":"Feature","properties":{"id":4,"to":2,"len":1,"gnis":null,"w":10,"code":null},"geometry":null},
{"type":"Feature","properties":{"id":5,"to":2,"len":2,"gnis":"Elm","w":null,"code":6},"geometry":null},
{"type":"Feature","properties":{"id":6,"to":3,"len":1,"gnis":"Ash","w":0.5,"code":7},"geometry":null},
{"type":"Feature","properties":{"id":7,"to":3,"len":1,"gnis":"Oak","w":0.25,"code":5},"geometry":null}
]}
JSON
source=(--table "$w/reaches.geojson" --id id --to to --length len --lengths source)

# Each row: a name, the options after the source, then the level path of
# reaches 1 to 7. Without either the arbolate sum chooses: 2 above 1 (8
# against 3), 5 above 2 (2 against 1), 6 above 3 (a tie: the smaller id).
while IFS='|' read -r name options paths; do
  # shellcheck disable=SC2086
  "$cli" attributes "${source[@]}" $options --out "$w/out.csv" 2> "$w/err"
  status "$name" 0 $?
  expect "$name-stderr" /dev/null "$w/err"
  cut -d, -f1,4 "$w/out.csv" | tail -n +2 | cut -d, -f2 | paste -sd' ' > "$w/got"
  echo "$paths" | tr ',' ' ' > "$w/want"
  expect "$name" "$w/want" "$w/got"
done <<ROWS
arbolate-sum|--weight union|1,1,3,4,1,3,7
name|--name gnis|1,2,1,4,2,6,1
name-number|--name code|1,2,1,4,2,6,1
weight|--weight w|1,2,1,2,5,1,7
both-any-case|--weight W --name GNIS|1,2,1,2,5,6,1
name-routed|--name gnis --weight routed|1,2,1,4,2,6,1
ROWS

# The whole output with both.
"$cli" attributes "${source[@]}" --name gnis --weight w --out "$w/out.csv"
status whole 0 $?
{ echo "$header"
  printf '1,1,1,1,0,12,,,3,3,7\n2,2,1,2,1,8,,,2,2,3\n3,3,1,1,1,3,,,2,2,3\n4,4,1,2,6,1,,,1,1,1\n'
  printf '5,5,1,5,6,2,,,1,1,1\n6,6,1,6,2,1,,,1,1,1\n7,7,1,1,2,1,,,1,1,1\n'; } > "$w/want"
expect whole "$w/want" "$w/out.csv"

# A file of the field's name is a table, read in its place.
(cd "$w" && printf 'reach_id,w\n4,100\n' > w && "$cli" attributes "${source[@]}" --weight w) > "$w/out" 2> "$w/err"
status file-first 0 $?
cut -d, -f1,4 "$w/out" | tail -n +2 | cut -d, -f2 | paste -sd' ' > "$w/got"
echo "1 1 3 1 5 3 7" > "$w/want"
expect file-first "$w/want" "$w/got"
rm -f "$w/w"

# A field that no reach layer has, and a field with a flow table: usage
# errors that say where fields are.
fields='layer reaches (fields id, to, len, gnis, w, code)'
"$cli" attributes "${source[@]}" --name GNIS_ID 2> "$w/err" > /dev/null
status no-field 64 $?
printf "marvot-navigate attributes: --name GNIS_ID names no file, and no reach layer of %s has a field GNIS_ID; its reach layers: %s\nTry 'marvot-navigate attributes --help'.\n" \
  "$w/reaches.geojson" "$fields" > "$w/want"
expect no-field-stderr "$w/want" "$w/err"
printf 'from_id,to_id,branch_level,flow_code\n2,1,0,709\n' > "$w/dflow.txt"
"$cli" attributes --table "$w/dflow.txt" --weight ArbolateSu 2> "$w/err" > /dev/null
status flow-table 64 $?
printf "marvot-navigate attributes: --weight ArbolateSu names no file, and only a native source has fields: %s is a flow table\nTry 'marvot-navigate attributes --help'.\n" \
  "$w/dflow.txt" > "$w/want"
expect flow-table-stderr "$w/want" "$w/err"

# A weight field of texts is trouble, with the feature that holds one.
"$cli" attributes "${source[@]}" --weight gnis 2> "$w/err" > /dev/null
status text-weight 2 $?
printf 'marvot-navigate attributes: %s: layer reaches, feature 1: gnis is not a number\n' "$w/reaches.geojson" > "$w/want"
expect text-weight-stderr "$w/want" "$w/err"

[ "$fails" -eq 0 ] && echo "all attributes field checks pass"
exit $((fails > 0))
