#!/usr/bin/env bash
# The Python package's tests through the built library: from the source
# tree, then installed by `cmake --install` (the library beside it, found
# with no MARVOT_LIBRARY) and by `pip install --no-build-isolation`.
#
# usage: python_test.sh SOURCE BUILD CLI LIBRARY
set -euo pipefail
source=$1 build=$2 cli=$3 library=$4
python=/usr/bin/python3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export MARVOT_SOURCE=$source MARVOT_CLI=$cli PYTHONDONTWRITEBYTECODE=1
# A test that calls a deprecated form says so with pytest.warns.
pytest=("$python" -m pytest -q -p no:cacheprovider -W error::DeprecationWarning)

echo "== from the source tree, MARVOT_LIBRARY=$library"
MARVOT_LIBRARY=$library "${pytest[@]}" "$source/python/tests"

echo "== installed by cmake --install"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
site=$scratch/prefix/lib/python3/dist-packages
(cd "$scratch" && env -u MARVOT_LIBRARY MARVOT_TEST_INSTALLED=1 PYTHONPATH=$site \
  "${pytest[@]}" "$source/python/tests")
(cd "$scratch" && env -u MARVOT_LIBRARY PYTHONPATH=$site "$python" -c \
  'import marvot, os; assert os.path.dirname(marvot.__file__) == os.environ["PYTHONPATH"] + "/marvot"; print("found", marvot.version(), "beside", marvot.__file__)')

echo "== installed by pip install --no-build-isolation"
cp -r "$source/python" "$scratch/"   # the package alone, as an sdist holds it
"$python" -m pip install -q --no-build-isolation --no-deps --no-index --target "$scratch/pip" "$scratch/python"
(cd "$scratch" && MARVOT_LIBRARY=$library MARVOT_TEST_INSTALLED=1 PYTHONPATH=$scratch/pip \
  "${pytest[@]}" "$source/python/tests")
ls "$scratch"/pip/marvot-*.dist-info/METADATA >/dev/null
grep -q "^Version: $("$python" -c "import sys; sys.path.insert(0, '$scratch/pip'); import os; os.environ['MARVOT_LIBRARY']='$library'; import marvot; print(marvot.version())")\$" \
  "$scratch"/pip/marvot-*.dist-info/METADATA
echo "python: every test passed"
