#!/usr/bin/env bash
# marvot-navigate nesting against sites that are no reach of the river
# network: an id no link names, reach 0, a negative id, and ids that only
# links of other codes name (which the attributes give no row either); and
# a native source given where a flow table goes.
# usage: nesting_test.sh CLI gdal|no-gdal
set -uo pipefail
cli=$1 gdal=$2
. "$(dirname "$0")/../support/cli_checks.sh"
printf 'from_id,to_id,branch_level,flow_code\n0,5,0,709\n5,0,0,709\n7,5,0,712\n8,9,0,710\n' > "$w/dflow.txt"
printf 'site_id\n9\n-5\n5\n0\n7\n99\n8\n' > "$w/sites.txt"
"$cli" nesting --table "$w/dflow.txt" --sites "$w/sites.txt" --out "$w/out.csv" 2> "$w/err"
status off-network 0 $?
printf 'site_id,level,downstream_site_id\n5,1,\n' > "$w/want"
expect off-network "$w/want" "$w/out.csv"
printf 'marvot-navigate nesting: %s: 6 sites are no reach of the network (the first, 9, on line 2)\n' \
  "$w/sites.txt" > "$w/want"
expect off-network-stderr "$w/want" "$w/err"

# A native source is read as a source, never as the text of a flow table.
if [ "$gdal" = gdal ]; then
  cat > "$w/lines.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"COMID":11,"FromNode":1,"ToNode":3,"Divergence":0,"StartFlag":1},"geometry":null},
{"type":"Feature","properties":{"COMID":12,"FromNode":2,"ToNode":3,"Divergence":0,"StartFlag":1},"geometry":null},
{"type":"Feature","properties":{"COMID":13,"FromNode":3,"ToNode":4,"Divergence":0,"StartFlag":0},"geometry":null}
]}
JSON
  printf '13\n11\n' > "$w/sites.txt"
  "$cli" nesting --table "$w/lines.geojson" --sites "$w/sites.txt" --out "$w/out.csv" 2> "$w/err"
  status source 0 $?
  printf 'site_id,level,downstream_site_id\n11,1,13\n13,2,\n' > "$w/want"
  expect source "$w/want" "$w/out.csv"
  : > "$w/want"
  expect source-stderr "$w/want" "$w/err"
fi

[ "$fails" -eq 0 ] && echo "all hostile nesting checks pass"
exit $((fails > 0))
