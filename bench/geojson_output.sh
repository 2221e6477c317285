#!/usr/bin/env bash
# The GeoJSON output of a million reached flowlines beside ogr2ogr writing
# the same features, in the same run.
#
# The network is the generated 3M-link table (its big basin a million
# reaches); its flowlines a GeoPackage of one straight line per reach in
# an Albers CRS (EPSG:5070), made from the table once and kept. The reached
# flowlines are the N03 walk up from the big basin's outlet. Timed, whole
# processes, median of --runs (3):
#   csv      marvot-navigate batch --checks N03 --reach OUTLET (load, walk, rows)
#   geojson  the same with --format geojson --geometry flowlines.gpkg: one
#            pass over the 3M features, a million written in WGS 84
#   ogr2ogr  ogr2ogr -f GeoJSON -lco RFC7946=YES from a GeoPackage holding
#            the reached features alone with the same fields (made by
#            --format gpkg, not timed): GDAL reading and writing the same
#            features, reprojected the same way
# The goal: geojson - csv (what writing the layer costs) within 1.5x of ogr2ogr.
#
# usage: bench/geojson_output.sh [--links N] [--runs N]
# Generated files are kept in $MARVOT_BENCH_DATA (default build/bench/bench-data).
set -euo pipefail
cd "$(dirname "$0")/.."

links=3M
runs=3
while [ $# -gt 0 ]; do
    case "$1" in
        --links) links=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        *) echo "usage: bench/geojson_output.sh [--links N] [--runs N]" >&2; exit 64 ;;
    esac
done

bash scripts/install-gdal.sh
build=build/bench
data=${MARVOT_BENCH_DATA:-$build/bench-data}/layers-$links
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMARVOT_BENCHMARKS=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j8 --target marvot-gen-network marvot-navigate >/dev/null
cli=$build/marvot-navigate
mkdir -p "$data"

if [ ! -s "$data/dflow.txt" ]; then
    "$build/bench/marvot-gen-network" --links "$links" --out "$data/dflow.txt" \
        --info "$data/info.txt" 2>/dev/null
fi
outlet=$(sed -n 's/^outlet=//p' "$data/info.txt")

# One straight line per reach, on a grid by its place in the table: 2 km
# cells, each line 1.5 km long.
if [ ! -s "$data/flowlines.gpkg" ]; then
    awk -F, 'NR > 1 { for (i = 1; i <= 2; i++) if ($i != 0 && !($i in seen)) {
                 seen[$i] = 1; n++; x = (n % 2000) * 2000 - 2000000; y = int(n / 2000) * 2000
                 printf "%d,\"LINESTRING (%d %d,%d %d)\"\n", $i, x, y, x + 1500, y + 1500 } }
             BEGIN { print "COMID,WKT" }' "$data/dflow.txt" >"$data/flowlines.csv"
    ogr2ogr -f GPKG "$data/flowlines.gpkg" "$data/flowlines.csv" -nln flowlines \
        -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO -oo AUTODETECT_TYPE=YES \
        -a_srs EPSG:5070 -nlt LINESTRING -gt 100000
    rm -f "$data/flowlines.csv"
fi
features=$(ogrinfo -ro -so "$data/flowlines.gpkg" flowlines | sed -n 's/^Feature Count: //p')

batch=("$cli" batch --table "$data/dflow.txt" --checks N03 --reach "$outlet")
"${batch[@]}" --format gpkg --geometry "$data/flowlines.gpkg" --out "$data/reached.gpkg" 2>/dev/null
reached=$(ogrinfo -ro -so "$data/reached.gpkg" flowlines | sed -n 's/^Feature Count: //p')

# median_of NAME COMMAND...: runs it $runs times, prints the median seconds
# and the peak resident memory of the median run.
median_of() {
    local name=$1
    shift
    local times=()
    for _ in $(seq "$runs"); do
        rm -f "$data/out.geojson"
        /usr/bin/time -f "%e %M" -o "$data/time.txt" "$@" >/dev/null 2>&1
        times+=("$(cat "$data/time.txt")")
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p" >"$data/$name.time"
}

median_of csv "${batch[@]}" --out "$data/out.csv"
median_of geojson "${batch[@]}" --format geojson --geometry "$data/flowlines.gpkg" --out "$data/out.geojson"
median_of ogr2ogr ogr2ogr -f GeoJSON -lco RFC7946=YES "$data/out.geojson" "$data/reached.gpkg"

read -r csv csv_kb <"$data/csv.time"
read -r geojson geojson_kb <"$data/geojson.time"
read -r ogr ogr_kb <"$data/ogr2ogr.time"
echo "flowlines: $features features; reached from outlet $outlet: $reached"
printf 'csv rows (load, walk, write)   %6.2f s  %5d MiB peak\n' "$csv" $((csv_kb / 1024))
printf 'geojson (the same, the layer)  %6.2f s  %5d MiB peak\n' "$geojson" $((geojson_kb / 1024))
printf 'ogr2ogr (the reached alone)    %6.2f s  %5d MiB peak\n' "$ogr" $((ogr_kb / 1024))
awk -v c="$csv" -v g="$geojson" -v o="$ogr" 'BEGIN {
    printf "writing the layer: %.2f s, %.2fx ogr2ogr (goal 1.5x)\n", g - c, (g - c) / o
    exit (g - c <= 1.5 * o) ? 0 : 1 }'
