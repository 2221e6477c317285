#!/usr/bin/env bash
# Builds the library and runs every walk on the bundled example network from
# a work folder outside the source tree; prints where the files went.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/scripts/install-deps.sh"
cmake -S "$repo" -B "$repo/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$repo/build/release" -j"$(nproc)" --target marvot-navigate MarvotNavigate
work=${1:-$(mktemp -d /tmp/marvot-example.XXXXXX)}
mkdir -p "$work"
cp -r "$repo/examples/walker" "$work/"
cd "$work"
# N03 from the basin's outlet: the whole upstream network.
request='N03`5329303`walker`walker/`examples/walker`./'
echo "request: $request"
status=0
"$repo/build/release/marvot-navigate" "$request" || status=$?
echo "status: $status"
echo "message file: $work/walker.out"
echo "results file: $work/walker/results.txt ($(($(wc -l < walker/results.txt) - 1)) reaches)"
