#!/usr/bin/env bash
# Installs what the map command and its tests need when it is missing: librsvg
# and cairo's headers (PNG maps are rendered through them), Chromium (the test
# that loads the HTML map in a headless browser) and Pillow (the test that
# decodes the PNG map).
set -euo pipefail
. "$(dirname "$0")/apt-install.sh"
need=()
have_package librsvg2-dev || need+=(librsvg2-dev)
have_package libcairo2-dev || need+=(libcairo2-dev)
have_package chromium || need+=(chromium)
have_package python3-pil || need+=(python3-pil)
if [ ${#need[@]} -gt 0 ]; then
  apt_install install-map-tools "${need[@]}"
fi
