#!/usr/bin/env bash
# Installs what the benchmarks need, when missing: Google Benchmark's
# development package (its headers, library and CMake package).
#
# Exit status: 0 when everything is present afterwards, 1 otherwise.
set -u

have_package() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

need_packages=()
have_package libbenchmark-dev || need_packages+=(libbenchmark-dev)

if [ "${#need_packages[@]}" -eq 0 ]; then
    echo "install-bench-tools: all present"
    exit 0
fi

echo "install-bench-tools: installing ${need_packages[*]}"
if [ "$(id -u)" -ne 0 ]; then
    echo "install-bench-tools: not root, cannot install ${need_packages[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q || exit 1
apt-get install -y -q --no-install-recommends "${need_packages[@]}" || exit 1
have_package libbenchmark-dev || {
    echo "install-bench-tools: libbenchmark-dev still missing after install" >&2
    exit 1
}
echo "install-bench-tools: done"
