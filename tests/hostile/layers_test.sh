#!/usr/bin/env bash
# Results as map layers from a geometry source whose features are careless:
# a null geometry, an empty line, an empty collection. Each feature is still
# written, its geometry null or empty, in GeoJSON as in a GeoPackage.
# usage: layers_test.sh CLI
set -uo pipefail
cli=$1
. "$(dirname "$0")/../support/cli_checks.sh"
printf 'from_id,to_id,branch_level,flow_code\n0,10,0,709\n10,20,0,709\n20,30,0,709\n30,0,0,709\n' > "$w/dflow.txt"
cat > "$w/lines.geojson" <<'JSON'
{"type":"FeatureCollection","name":"careless","features":[
{"type":"Feature","properties":{"COMID":10},"geometry":null},
{"type":"Feature","properties":{"COMID":20},"geometry":{"type":"LineString","coordinates":[]}},
{"type":"Feature","properties":{"COMID":30},"geometry":{"type":"GeometryCollection","geometries":[]}}
]}
JSON
"$cli" batch --table "$w/dflow.txt" --checks N01 --reach 10 --format geojson --geometry "$w/lines.geojson" \
  --out "$w/out.geojson" > /dev/null 2> "$w/err"
status null-geometry 0 $?
cat > "$w/want" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"start_id":10,"com_id":10,"row":1},"geometry":null},
{"type":"Feature","properties":{"start_id":10,"com_id":20,"row":2},"geometry":{"type":"LineString","coordinates":[]}},
{"type":"Feature","properties":{"start_id":10,"com_id":30,"row":3},"geometry":{"type":"GeometryCollection","geometries":[]}}
]}
JSON
expect null-geometry "$w/want" "$w/out.geojson"
printf 'start 10: 3 reaches\nbatch: 1 start, 3 rows, 0 with NAVIGATION ERROR\n' > "$w/want"
expect null-geometry-stderr "$w/want" "$w/err"

[ "$fails" -eq 0 ] && echo "all hostile layer checks pass"
exit $((fails > 0))
