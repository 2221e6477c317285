#!/usr/bin/env bash
# Installs what the Windows build and its wine tests need, when missing:
# the win32-thread mingw-w64 compilers (their DLLs import only KERNEL32.dll
# and msvcrt.dll once libgcc and libstdc++ are linked statically; the posix
# flavour would add libwinpthread-1.dll) and wine for 32- and 64-bit programs.
#
# Exit status: 0 when everything is present afterwards, 1 otherwise.
# The caller decides whether a failure is fatal (CI) or a skip.
set -u
. "$(dirname "$0")/apt-install.sh"

need_packages=()

command -v i686-w64-mingw32-g++-win32 >/dev/null 2>&1 \
    || need_packages+=(g++-mingw-w64-i686-win32)
command -v x86_64-w64-mingw32-g++-win32 >/dev/null 2>&1 \
    || need_packages+=(g++-mingw-w64-x86-64-win32)
command -v x86_64-w64-mingw32-dlltool >/dev/null 2>&1 \
    || need_packages+=(binutils-mingw-w64-x86-64)
command -v i686-w64-mingw32-dlltool >/dev/null 2>&1 \
    || need_packages+=(binutils-mingw-w64-i686)
command -v wine >/dev/null 2>&1 || need_packages+=(wine)
have_package wine64 || need_packages+=(wine64)
have_package wine32:i386 || need_packages+=(wine32:i386)
# GoogleTest's sources, built for Windows to run the platform tests under wine.
[ -f /usr/src/googletest/googletest/src/gtest-all.cc ] || need_packages+=(googletest)
command -v zip >/dev/null 2>&1 || need_packages+=(zip)
command -v unzip >/dev/null 2>&1 || need_packages+=(unzip)

if [ "${#need_packages[@]}" -eq 0 ]; then
    echo "install-windows-tools: all present"
    exit 0
fi

apt_install install-windows-tools "${need_packages[@]}" || exit 1

for tool in i686-w64-mingw32-g++-win32 x86_64-w64-mingw32-g++-win32 \
            i686-w64-mingw32-dlltool x86_64-w64-mingw32-dlltool wine wineserver zip unzip; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "install-windows-tools: $tool still missing after install" >&2
        exit 1
    fi
done
echo "install-windows-tools: done"
