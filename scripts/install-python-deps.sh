#!/usr/bin/env bash
# Installs what the Python package's tests need when it is missing (Debian):
# the system's Python 3 with numpy, pandas, scipy (the distance tests'
# reference), pytest and mypy (the check of the package's type hints), and
# geopandas (result frames with their flowlines).
set -euo pipefail
. "$(dirname "$0")/apt-install.sh"
need=()
[ -x /usr/bin/python3 ] || need+=(python3)
for module in numpy pandas scipy pytest mypy geopandas; do
  /usr/bin/python3 -c "import $module" >/dev/null 2>&1 || need+=("python3-$module")
done
/usr/bin/python3 -m pip --version >/dev/null 2>&1 || need+=(python3-pip)
/usr/bin/python3 -c "import setuptools" >/dev/null 2>&1 || need+=(python3-setuptools)
if [ ${#need[@]} -gt 0 ]; then
  apt_install install-python-deps "${need[@]}"
fi
