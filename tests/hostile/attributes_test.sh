#!/usr/bin/env bash
# marvot-navigate attributes against accumulate columns whose names need
# quoting: the CSV header and the GeoJSON properties stay one field, one
# member per name, whatever bytes the name holds.
# usage: attributes_test.sh CLI gdal|no-gdal
set -uo pipefail
cli=$1 gdal=$2
. "$(dirname "$0")/../support/cli_checks.sh"
header='reach_id,hydroseq,terminal_id,levelpath_id,pathlength,arbolate_sum,total_area,divergence_routed_area,stream_order,stream_calc,upstream_count'
printf 'from_id,to_id,branch_level,flow_code\n0,10,0,709\n10,20,0,709\n20,0,0,709\n' > "$w/dflow.txt"
# A comma, a doubled quote, a control byte and a leading blank, each in a
# quoted header field as a spreadsheet writes them; a plain name beside them.
printf 'reach_id,"a,b","q""x","t\001z"," s",plain\n10,1,2,3,4,5\n20,,,,,1\n' > "$w/acc.csv"
"$cli" attributes --table "$w/dflow.txt" --accumulate "$w/acc.csv" --out "$w/out.csv" 2> "$w/err"
status csv-names 0 $?
{ printf '%s,"a,b_total","a,b_routed","q""x_total","q""x_routed",t\001z_total,t\001z_routed,' "$header"
  printf '" s_total"," s_routed",plain_total,plain_routed\n'
  printf '10,2,20,1,1,1,,,1,1,1,1,1,2,2,3,3,4,4,5,5\n'
  printf '20,1,20,1,0,2,,,1,1,2,1,1,2,2,3,3,4,4,6,6\n'; } > "$w/want"
expect csv-names "$w/want" "$w/out.csv"

# Negative zeros in every table of numbers read as 0: no sum, total or
# routed, is written -0.
printf 'reach_id,length\n10,-0\n20,-0.0\n' > "$w/lengths.csv"
printf 'reach_id,area\n10,-0\n20,0\n' > "$w/areas.csv"
printf 'reach_id,p\n10,-0\n20,-0e5\n' > "$w/zeros.csv"
"$cli" attributes --table "$w/dflow.txt" --lengths "$w/lengths.csv" --areas "$w/areas.csv" \
  --accumulate "$w/zeros.csv" --out "$w/out.csv" 2> "$w/err"
status negative-zeros 0 $?
{ echo "$header,p_total,p_routed"
  printf '10,2,20,1,0,0,0,0,1,1,1,0,0\n20,1,20,1,0,0,0,0,1,1,2,0,0\n'; } > "$w/want"
expect negative-zeros "$w/want" "$w/out.csv"

if [ "$gdal" = gdal ]; then
  # The flowlines of the two reaches, in WGS 84 already.
  cat > "$w/lines.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"COMID":10},"geometry":{"type":"LineString","coordinates":[[0,1],[0,0.5]]}},
{"type":"Feature","properties":{"COMID":20},"geometry":{"type":"LineString","coordinates":[[0,0.5],[0,0]]}}
]}
JSON
  # A name of a Latin-1 table (0xE9, an e acute) is written as its UTF-8.
  printf 'reach_id,"q""x","b\\s","t\001z",caf\351\n10,1,2,3,4\n' > "$w/names.csv"
  "$cli" attributes --table "$w/dflow.txt" --accumulate "$w/names.csv" --format geojson \
    --geometry "$w/lines.geojson" --out "$w/out.geojson" 2> "$w/err"
  status geojson-names 0 $?
  props='"reach_id":%s,"hydroseq":%s,"terminal_id":20,"levelpath_id":1,"pathlength":%s,"arbolate_sum":%s,"total_area":null,"divergence_routed_area":null,"stream_order":1,"stream_calc":1,"upstream_count":%s,"q\\"x_total":1,"q\\"x_routed":1,"b\\\\s_total":2,"b\\\\s_routed":2,"t\\u0001z_total":3,"t\\u0001z_routed":3,"caf\303\251_total":4,"caf\303\251_routed":4,"row":%s'
  { printf '{"type":"FeatureCollection","features":[\n'
    printf "{\"type\":\"Feature\",\"properties\":{$props},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[0,1],[0,0.5]]}},\n" 10 2 1 1 1 1
    printf "{\"type\":\"Feature\",\"properties\":{$props},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[0,0.5],[0,0]]}}\n" 20 1 0 2 2 2
    printf ']}\n'; } > "$w/want"
  expect geojson-names "$w/want" "$w/out.geojson"
fi

[ "$fails" -eq 0 ] && echo "all hostile attributes checks pass"
exit $((fails > 0))
