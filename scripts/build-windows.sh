#!/usr/bin/env bash
# Cross-builds MarvotNavigate.dll, its import library, marvot-navigate.exe and
# the test hosts for 32-bit and 64-bit Windows with mingw-w64, in
# BUILD_ROOT/win32 and BUILD_ROOT/win64.
#
# usage: scripts/build-windows.sh [BUILD_ROOT]   (default: build/ in the repository)
# Installs the compilers first when they are missing
# (scripts/install-windows-tools.sh, as root).
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-$repo/build}
mkdir -p "$root"
root=$(cd "$root" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

if ! command -v i686-w64-mingw32-g++-win32 >/dev/null 2>&1 \
    || ! command -v x86_64-w64-mingw32-g++-win32 >/dev/null 2>&1; then
  bash "$repo/scripts/install-windows-tools.sh"
fi

for target in win32:i686 win64:x86_64; do
  dir=$root/${target%%:*}
  toolchain=$repo/cmake/mingw-${target#*:}.cmake
  # The toolchain file is all a cross build needs; its binaries are tested
  # under wine by tests/windows/wine-tests.sh.
  mkdir -p "$dir"
  cmake -S "$repo" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release > "$dir/configure.log" 2>&1 \
    || { cat "$dir/configure.log" >&2; exit 1; }
  cmake --build "$dir" -j "$jobs"
done
