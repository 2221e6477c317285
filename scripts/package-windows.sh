#!/usr/bin/env bash
# Packs the Windows downloads: one zip per architecture, each holding
# MarvotNavigate.dll, its import library MarvotNavigate.lib, the
# module-definition file MarvotNavigate.def (for MSVC's lib), marvot-navigate.exe,
# the host header marvot_navigate.h, README.md and the Windows guide (WINDOWS.md),
# and the library for programs: marvot.dll, marvot.lib, marvot.def, marvot.h.
#
# usage: scripts/package-windows.sh [BUILD_ROOT] [--no-build]
# Writes BUILD_ROOT/dist/MarvotNavigate-VERSION-windows-{x86,x64}.zip, the
# version read from the host header. Builds
# first (scripts/build-windows.sh) unless --no-build is given.
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
root=$repo/build
build=yes
for arg in "$@"; do
  case "$arg" in
    --no-build) build=no ;;
    *) root=$arg ;;
  esac
done
mkdir -p "$root"
root=$(cd "$root" && pwd)

if [ "$build" = yes ]; then
  bash "$repo/scripts/build-windows.sh" "$root"
fi

version=$(sed -n 's/^#define MARVOT_NAVIGATE_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
  "$repo/include/marvot_navigate.h" | paste -sd.)
dist=$root/dist
mkdir -p "$dist"
for target in x86:win32 x64:win64; do
  arch=${target%%:*}
  from=$root/${target#*:}
  name=MarvotNavigate-$version-windows-$arch
  stage=$dist/$name
  rm -rf "$stage" "$dist/$name.zip"
  mkdir -p "$stage"
  cp "$from/MarvotNavigate.dll" "$from/MarvotNavigate.lib" "$from/marvot-navigate.exe" "$stage/"
  cp "$repo/include/marvot_navigate.h" "$repo/README.md" "$stage/"
  # The library for programs: marvot.dll, its import library and .def, marvot.h.
  cp "$from/marvot.dll" "$from/marvot.lib" "$repo/src/api/marvot.def" "$repo/include/marvot.h" "$stage/"
  cp "$repo/docs/windows.md" "$stage/WINDOWS.md"
  # For MSVC's lib /def: the names that hosts of this bitness ask for.
  def=$repo/src/entry/MarvotNavigate.def
  [ "$arch" = x86 ] && def=$repo/src/entry/MarvotNavigate_x86_import.def
  cp "$def" "$stage/MarvotNavigate.def"
  # Fixed times and order, so that the same build gives the same zip.
  touch -d '2000-01-01 00:00:00' "$stage" "$stage"/*
  (cd "$dist" && TZ=UTC zip -q -X "$name.zip" "$name/" $(cd "$dist" && ls "$name"/* | sort))
  rm -rf "$stage"
  echo "package-windows: $dist/$name.zip"
done
