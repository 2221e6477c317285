#!/usr/bin/env bash
# Packs the Windows downloads: one zip per architecture, each holding
# MarvotNavigate.dll, its import library MarvotNavigate.lib,
# marvot-navigate.exe, the host header marvot_navigate.h, README.md and the
# Windows guide (WINDOWS.md).
#
# usage: scripts/package-windows.sh [BUILD_ROOT] [--no-build]
# Writes BUILD_ROOT/build-dist/MarvotNavigate-windows-{x86,x64}.zip. Builds
# first (scripts/build-windows.sh) unless --no-build is given.
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
root=$repo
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

dist=$root/build-dist
mkdir -p "$dist"
for target in x86:build-win32 x64:build-win64; do
  arch=${target%%:*}
  from=$root/${target#*:}
  name=MarvotNavigate-windows-$arch
  stage=$dist/$name
  rm -rf "$stage" "$dist/$name.zip"
  mkdir -p "$stage"
  cp "$from/MarvotNavigate.dll" "$from/MarvotNavigate.lib" "$from/marvot-navigate.exe" "$stage/"
  cp "$repo/include/marvot_navigate.h" "$repo/README.md" "$stage/"
  cp "$repo/docs/windows.md" "$stage/WINDOWS.md"
  # Fixed times and order, so that the same build gives the same zip.
  touch -d '2000-01-01 00:00:00' "$stage" "$stage"/*
  (cd "$dist" && TZ=UTC zip -q -X "$name.zip" "$name/" $(cd "$dist" && ls "$name"/* | sort))
  rm -rf "$stage"
  echo "package-windows: $dist/$name.zip"
done
