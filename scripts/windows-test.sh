#!/usr/bin/env bash
# The Windows tests: cross-builds both DLLs and their programs, then runs
# them under wine against the Linux build of the same requests, checks the
# export and import tables, and checks the download zips.
#
# usage: scripts/windows-test.sh [BUILD_ROOT]   (default: build/ in the repository)
# Builds in BUILD_ROOT/win32, win64 and winref (the Linux
# reference); wine's prefix lives in BUILD_ROOT/wine.
#
# When the cross compilers or wine are missing they are installed; when that
# is not possible the tests are reported as skipped, with the reason, and the
# script exits 0 -- except with CI=true, where it fails.
set -u

repo=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-$repo/build}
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

echo "windows: building the Linux reference in $root/winref"
mkdir -p "$root/winref"
if ! { cmake -S "$repo" -B "$root/winref" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
         > "$root/winref/configure.log" 2>&1 \
       && cmake --build "$root/winref" -j "$jobs" --target marvot-navigate; }; then
  cat "$root/winref/configure.log" >&2
  echo "windows: FAILED: the Linux reference did not build" >&2
  exit 1
fi

echo "windows: cross-building in $root/win32 and $root/win64"
if ! bash "$repo/scripts/build-windows.sh" "$root"; then
  echo "windows: FAILED: the cross build failed" >&2
  exit 1
fi

# One prefix for both bitnesses, kept under the build folder; one wineserver
# kept running for the whole run saves its start-up on every case.
export WINEPREFIX=$root/wine/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko set-up
export HOME=${HOME:-$root/wine}
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k >/dev/null 2>&1' EXIT
if ! wineboot -i >"$root/wine/wineboot.log" 2>&1; then
  cat "$root/wine/wineboot.log" >&2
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

work=$root/wine/cases
rm -rf "$work"
bash "$repo/tests/windows/wine-tests.sh" x86 "$root/win32" \
  "$root/winref/marvot-navigate" "$work/x86" "$root/win64/MarvotNavigate.dll" \
  | tee "$root/wine/x86.log"
total "$root/wine/x86.log" x86
bash "$repo/tests/windows/wine-tests.sh" x64 "$root/win64" \
  "$root/winref/marvot-navigate" "$work/x64" "$root/win32/MarvotNavigate.dll" \
  | tee "$root/wine/x64.log"
total "$root/wine/x64.log" x64

# The download zips hold what a user installs, the binaries as built.
version=$(sed -n 's/^#define MARVOT_NAVIGATE_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
  "$repo/include/marvot_navigate.h" | paste -sd.)

# The version resources: FileVersion, ProductVersion and ProductName in the
# DLLs and the program (UTF-16 strings in the resource section).
for build in "$root/win32" "$root/win64"; do
  for binary in MarvotNavigate.dll marvot.dll marvot-navigate.exe; do
    texts=$(strings -el "$build/$binary" | tr '\n' ' ')
    case "$texts" in
      *"FileVersion $version "*"ProductName MarvotNavigate ProductVersion $version "*)
        echo "ok   version resource of $(basename "$build")/$binary"
        passed=$((passed + 1)) ;;
      *)
        echo "FAIL version resource of $(basename "$build")/$binary: [$texts]"
        failed=$((failed + 1)) ;;
    esac
  done
done

if bash "$repo/scripts/package-windows.sh" "$root" --no-build > "$root/wine/package.log" 2>&1; then
  for arch in x86 x64; do
    name=MarvotNavigate-$version-windows-$arch
    zip_file=$root/dist/$name.zip
    build=$root/win32
    [ "$arch" = x64 ] && build=$root/win64
    listing=$(unzip -Z1 "$zip_file" 2>/dev/null | LC_ALL=C sort | tr '\n' ' ')
    want="$name/ $name/MarvotNavigate.def $name/MarvotNavigate.dll $name/MarvotNavigate.lib $name/README.md $name/WINDOWS.md $name/marvot-navigate.exe $name/marvot.def $name/marvot.dll $name/marvot.h $name/marvot.lib $name/marvot_navigate.h "
    if [ "$listing" = "$want" ] \
        && unzip -p "$zip_file" "$name/MarvotNavigate.dll" | cmp -s - "$build/MarvotNavigate.dll"; then
      echo "ok   $arch package zip"
      passed=$((passed + 1))
    else
      echo "FAIL $arch package zip: holds [$listing]"
      failed=$((failed + 1))
    fi
  done
else
  cat "$root/wine/package.log"
  echo "FAIL package: scripts/package-windows.sh failed"
  failed=$((failed + 1))
fi

echo "windows: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
