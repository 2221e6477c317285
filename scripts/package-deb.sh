#!/usr/bin/env bash
# Makes the Debian packages: libmarvot-navigate1, libmarvot-navigate-dev,
# marvot-navigate and python3-marvot, from a Release build configured for
# the prefix /usr (its multiarch library folder). Needs dpkg-dev
# (scripts/install-package-tools.sh installs it).
#
# usage: scripts/package-deb.sh [BUILD_DIR [OUT_DIR]]
# Builds in BUILD_DIR (build/deb) and writes the .deb files into OUT_DIR
# (BUILD_DIR/packages); prints their paths.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/deb}
out=${2:-$build/packages}
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"${MARVOT_JOBS:-8}" >/dev/null
rm -rf "$out"
mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
ls "$out"/*.deb
