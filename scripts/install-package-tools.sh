#!/usr/bin/env bash
# Installs what the Debian packages' test needs, when missing: dpkg-dev
# (dpkg-shlibdeps, for the packages' Depends) and lintian (the packages'
# checker), from Debian's packages.
#
# Exit status: 0 when everything is present afterwards, 1 otherwise.
# The caller decides whether a failure is fatal or a skip.
set -u
. "$(dirname "$0")/apt-install.sh"

need_packages=()
command -v dpkg-shlibdeps >/dev/null 2>&1 || need_packages+=(dpkg-dev)
command -v lintian >/dev/null 2>&1 || need_packages+=(lintian)

if [ "${#need_packages[@]}" -eq 0 ]; then
    echo "install-package-tools: all present"
    exit 0
fi

apt_install install-package-tools "${need_packages[@]}" || exit 1
for tool in dpkg-shlibdeps lintian; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "install-package-tools: $tool still missing after install" >&2
        exit 1
    fi
done
echo "install-package-tools: done"
