#!/usr/bin/env bash
# Installs the library into a scratch prefix and builds a C host three ways,
# as the README shows them: find_package, pkg-config, add_subdirectory. Each
# host runs a request. Then the version is checked everywhere it reaches:
# header, soname, --version, the CMake package, the .pc file, the .deb name.
#
# usage: tests/install/install_test.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -u
src=$1
build=$2
work=$3
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix

run_host() {  # name, host binary, [library folder]
  local dir=$work/run-$1
  mkdir -p "$dir"
  cp -r "$src/examples/walker" "$dir/"
  if LD_LIBRARY_PATH=${3:-} "$2" "$dir" "$version" > "$dir/out.txt" 2>&1; then
    echo "ok   $1: $(cat "$dir/out.txt")"
  else
    fail "$1: $(cat "$dir/out.txt")"
  fi
}

version=$(sed -n 's/^#define MARVOT_NAVIGATE_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
  "$src/include/marvot_navigate.h" | paste -sd.)
major=${version%%.*}
[ -n "$version" ] || fail "no version macros in marvot_navigate.h"

cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 || fail "cmake --install"
for f in include/marvot_navigate.h bin/marvot-navigate lib/libMarvotNavigate.so.$version \
         lib/cmake/MarvotNavigate/MarvotNavigateConfig.cmake lib/pkgconfig/marvot-navigate.pc \
         share/doc/MarvotNavigate/README.md; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
[ "$(readlink "$prefix/lib/libMarvotNavigate.so.$major")" = "libMarvotNavigate.so.$version" ] \
  || fail "libMarvotNavigate.so.$major does not point at libMarvotNavigate.so.$version"

# 1. find_package
if cmake -S "$src/tests/install/find_package" -B "$work/find_package" \
       -DCMAKE_PREFIX_PATH="$prefix" > "$work/find_package.log" 2>&1 \
    && cmake --build "$work/find_package" >> "$work/find_package.log" 2>&1; then
  run_host find_package "$work/find_package/host" "$prefix/lib"
else
  cat "$work/find_package.log"; fail "find_package host did not build"
fi

# 2. pkg-config
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
if cc -Wall -Wextra -Werror -o "$work/pkgconfig-host" "$src/tests/install/host.c" \
       $(pkg-config --cflags --libs marvot-navigate) > "$work/pkgconfig.log" 2>&1; then
  run_host pkg-config "$work/pkgconfig-host" "$(pkg-config --variable=libdir marvot-navigate)"
else
  cat "$work/pkgconfig.log"; fail "pkg-config host did not build"
fi

# 3. add_subdirectory: the library from its sources, no install at all
if cmake -S "$src/tests/install/subdirectory" -B "$work/subdirectory" \
       -DMARVOT_SOURCE_DIR="$src" > "$work/subdirectory.log" 2>&1 \
    && cmake --build "$work/subdirectory" -j4 --target host >> "$work/subdirectory.log" 2>&1; then
  run_host add_subdirectory "$work/subdirectory/host"
else
  tail -20 "$work/subdirectory.log"; fail "add_subdirectory host did not build"
fi

# One version everywhere.
soname=$(readelf -d "$prefix/lib/libMarvotNavigate.so.$version" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = "libMarvotNavigate.so.$major" ] || fail "soname $soname"
[ "$("$prefix/bin/marvot-navigate" --version)" = "marvot-navigate $version" ] || fail "--version"
[ "$("$prefix/bin/marvot-navigate" -V)" = "marvot-navigate $version" ] || fail "-V"
[ "$(pkg-config --modversion marvot-navigate)" = "$version" ] || fail ".pc version"
grep -q "PACKAGE_VERSION \"$version\"" "$prefix/lib/cmake/MarvotNavigate/MarvotNavigateConfigVersion.cmake" \
  || fail "CMake package version"
grep -q "CPACK_PACKAGE_FILE_NAME \"marvot-navigate_${version}_" "$build/CPackConfig.cmake" \
  || grep -q "CPACK_DEBIAN_FILE_NAME \"DEB-DEFAULT\"" "$build/CPackConfig.cmake" \
  || fail "package name without the version"
if command -v dpkg-deb >/dev/null 2>&1; then
  (cd "$build" && cpack -G DEB -B "$work/deb" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
  deb=$(ls "$work/deb"/*.deb 2>/dev/null | head -n 1)
  case "$(basename "${deb:-none}")" in
    marvot-navigate_${version}_*.deb) echo "ok   package $(basename "$deb")" ;;
    *) fail "the .deb is not named with the version: ${deb:-none}" ;;
  esac
  [ -n "$deb" ] && { [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail ".deb Version field"; }
fi

[ "$failures" -eq 0 ] || exit 1
echo "install: all checks passed (version $version)"
