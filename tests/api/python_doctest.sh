#!/usr/bin/env bash
# The package's docstring examples and the Python sessions of docs/python.md
# and the README, run from the source tree as a reader runs them; then the
# package's type hints, checked by mypy --strict with a typed host, when
# mypy is installed (scripts/install-python-deps.sh installs it).
#
# usage: python_doctest.sh SOURCE LIBRARY
set -euo pipefail
source=$1 library=$2
python=/usr/bin/python3
export MARVOT_SOURCE=$source MARVOT_LIBRARY=$library PYTHONDONTWRITEBYTECODE=1
cd "$source"

echo "== docstring examples and the documents' sessions"
"$python" -m pytest -q -p no:cacheprovider --doctest-modules python/marvot \
  tests/api/python_docs_test.py

if "$python" -c "import mypy" 2>/dev/null; then
  echo "== type hints"
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  (cd python && "$python" -m mypy --strict --cache-dir "$scratch" marvot)
  MYPYPATH=$source/python "$python" -m mypy --strict --cache-dir "$scratch" \
    tests/api/python_typed_use.py
else
  echo "python_doctest: no mypy in $python, the type hints are not checked"
fi
echo "python_doctest: every example ran as written"
