#!/usr/bin/env bash
# The Windows tests: cross-builds both DLLs and their programs, then runs
# them under wine against the Linux build of the same requests, checks the
# export and import tables, and checks the download zips.
#
# usage: scripts/windows-test.sh [BUILD_ROOT]   (default: the repository)
# Builds in BUILD_ROOT/build-win32, build-win64 and build-winref (the Linux
# reference); wine's prefix lives in BUILD_ROOT/build-wine.
#
# When the cross compilers or wine are missing they are installed; when that
# is not possible the tests are reported as skipped, with the reason, and the
# script exits 0 -- except with CI=true, where it fails.
set -u

repo=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-$repo}
mkdir -p "$root"
root=$(cd "$root" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

skip_or_fail() {
  if [ "${CI:-}" = true ]; then
    echo "windows: FAILED: $1" >&2
    exit 1
  fi
  echo "windows: SKIPPED (not passed): $1"
  exit 0
}

if ! bash "$repo/scripts/install-windows-tools.sh"; then
  skip_or_fail "the mingw-w64 compilers or wine could not be installed (scripts/install-windows-tools.sh)"
fi

echo "windows: building the Linux reference in $root/build-winref"
mkdir -p "$root/build-winref"
if ! { cmake -S "$repo" -B "$root/build-winref" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
         > "$root/build-winref/configure.log" 2>&1 \
       && cmake --build "$root/build-winref" -j "$jobs" --target marvot-navigate; }; then
  cat "$root/build-winref/configure.log" >&2
  echo "windows: FAILED: the Linux reference did not build" >&2
  exit 1
fi

echo "windows: cross-building in $root/build-win32 and $root/build-win64"
if ! bash "$repo/scripts/build-windows.sh" "$root"; then
  echo "windows: FAILED: the cross build failed" >&2
  exit 1
fi

# One prefix for both bitnesses, kept under the build folder; one wineserver
# kept running for the whole run saves its start-up on every case.
export WINEPREFIX=$root/build-wine/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko set-up
export HOME=${HOME:-$root/build-wine}
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k >/dev/null 2>&1' EXIT
if ! wineboot -i >"$root/build-wine/wineboot.log" 2>&1; then
  cat "$root/build-wine/wineboot.log" >&2
  skip_or_fail "wine could not set up its prefix in $WINEPREFIX"
fi

passed=0
failed=0
skipped=0
total() {
  local counts
  counts=$(sed -n 's/^counts: //p' "$1" | tail -n 1)
  if [ -z "$counts" ]; then
    echo "FAIL $2: the test script ended early"
    failed=$((failed + 1))
    return
  fi
  local p f s
  read -r p f s <<< "$counts"
  passed=$((passed + p))
  failed=$((failed + f))
  skipped=$((skipped + s))
}

work=$root/build-wine/cases
rm -rf "$work"
bash "$repo/tests/windows/wine-tests.sh" x86 "$root/build-win32" \
  "$root/build-winref/marvot-navigate" "$work/x86" "$root/build-win64/MarvotNavigate.dll" \
  | tee "$root/build-wine/x86.log"
total "$root/build-wine/x86.log" x86
bash "$repo/tests/windows/wine-tests.sh" x64 "$root/build-win64" \
  "$root/build-winref/marvot-navigate" "$work/x64" "$root/build-win32/MarvotNavigate.dll" \
  | tee "$root/build-wine/x64.log"
total "$root/build-wine/x64.log" x64

# The download zips hold what a user installs, the binaries as built.
if bash "$repo/scripts/package-windows.sh" "$root" --no-build > "$root/build-wine/package.log" 2>&1; then
  for arch in x86 x64; do
    zip_file=$root/build-dist/MarvotNavigate-windows-$arch.zip
    build=$root/build-win32
    [ "$arch" = x64 ] && build=$root/build-win64
    listing=$(unzip -Z1 "$zip_file" 2>/dev/null | sort | tr '\n' ' ')
    want="MarvotNavigate-windows-$arch/ MarvotNavigate-windows-$arch/MarvotNavigate.dll MarvotNavigate-windows-$arch/MarvotNavigate.lib MarvotNavigate-windows-$arch/README.md MarvotNavigate-windows-$arch/WINDOWS.md MarvotNavigate-windows-$arch/marvot-navigate.exe MarvotNavigate-windows-$arch/marvot_navigate.h "
    if [ "$listing" = "$want" ] \
        && unzip -p "$zip_file" "MarvotNavigate-windows-$arch/MarvotNavigate.dll" | cmp -s - "$build/MarvotNavigate.dll"; then
      echo "ok   $arch package zip"
      passed=$((passed + 1))
    else
      echo "FAIL $arch package zip: holds [$listing]"
      failed=$((failed + 1))
    fi
  done
else
  cat "$root/build-wine/package.log"
  echo "FAIL package: scripts/package-windows.sh failed"
  failed=$((failed + 1))
fi

echo "windows: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
