#!/usr/bin/env bash
# Installs what the fuzz targets need, when missing: clang and its runtime
# libraries (libFuzzer, ASan, UBSan) from Debian's packages.
#
# Exit status: 0 when everything is present afterwards, 1 otherwise.
set -u
. "$(dirname "$0")/apt-install.sh"

fuzzer_runtime_present() {
    command -v clang++ >/dev/null 2>&1 || return 1
    # clang prints the bare name back when it has no such file.
    local lib
    lib=$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null) || return 1
    [ -f "$lib" ]
}

if fuzzer_runtime_present; then
    echo "install-fuzz-tools: all present"
    exit 0
fi

apt_install install-fuzz-tools clang libclang-rt-dev || exit 1
fuzzer_runtime_present || {
    echo "install-fuzz-tools: libFuzzer still missing after install" >&2
    exit 1
}
echo "install-fuzz-tools: done"
