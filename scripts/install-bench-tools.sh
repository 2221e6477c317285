#!/usr/bin/env bash
# Installs what the benchmarks need, when missing: Google Benchmark's
# development package (its headers, library and CMake package).
#
# Exit status: 0 when everything is present afterwards, 1 otherwise.
set -u
. "$(dirname "$0")/apt-install.sh"

need_packages=()
have_package libbenchmark-dev || need_packages+=(libbenchmark-dev)

if [ "${#need_packages[@]}" -eq 0 ]; then
    echo "install-bench-tools: all present"
    exit 0
fi

apt_install install-bench-tools "${need_packages[@]}" || exit 1
have_package libbenchmark-dev || {
    echo "install-bench-tools: libbenchmark-dev still missing after install" >&2
    exit 1
}
echo "install-bench-tools: done"
