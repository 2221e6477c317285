#!/usr/bin/env bash
# Installs what the build and the tests need when it is missing (Debian).
set -euo pipefail
. "$(dirname "$0")/apt-install.sh"
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
command -v nm >/dev/null || need+=(binutils)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
command -v clang++ >/dev/null || need+=(clang)
command -v valgrind >/dev/null || need+=(valgrind)
if [ ${#need[@]} -gt 0 ]; then
  apt_install install-deps "${need[@]}"
fi
# The Debian packages' test: dpkg-shlibdeps and lintian.
bash "$(dirname "$0")/install-package-tools.sh"
bash "$(dirname "$0")/install-gdal.sh"
# The map command: librsvg for PNG, Chromium and Pillow for its tests.
bash "$(dirname "$0")/install-map-tools.sh"
