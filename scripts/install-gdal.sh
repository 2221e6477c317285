#!/usr/bin/env bash
# Installs GDAL's C library and headers (Debian libgdal-dev, with its netCDF
# and File Geodatabase drivers) and gdal-bin, when missing: the reader of
# native networks is built only where GDAL is found.
set -euo pipefail
. "$(dirname "$0")/apt-install.sh"
need=()
have_package libgdal-dev || need+=(libgdal-dev)
have_package gdal-bin || need+=(gdal-bin)
if [ ${#need[@]} -gt 0 ]; then
  apt_install install-gdal "${need[@]}"
fi
