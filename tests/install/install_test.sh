#!/usr/bin/env bash
# Every way a user gets the library, tried as the README gives it, with no
# LD_LIBRARY_PATH anywhere:
#   the install into a prefix (its files and their search path);
#   C hosts of both libraries through find_package, both .pc files and
#   add_subdirectory (the libraries alone, warnings not errors);
#   a static build, found the same two ways;
#   the README's host, program, ctypes and distance examples;
#   the Python package from python/ alone (version, pip, sdist);
#   the Debian packages: their names, fields and files, lintian, and, as
#   root, installed, used and removed.
# Then the version is checked everywhere it reaches.
#
# usage: tests/install/install_test.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -u
src=$1
build=$2
work=$3
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
ok() { echo "ok   $1"; }
skip() { echo "skip $1"; }
unset LD_LIBRARY_PATH
rm -rf "$work"
mkdir -p "$work"
python=/usr/bin/python3
export PYTHONDONTWRITEBYTECODE=1

version=$(sed -n 's/^#define MARVOT_NAVIGATE_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
  "$src/include/marvot_navigate.h" | paste -sd.)
major=${version%%.*}
[ -n "$version" ] || fail "no version macros in marvot_navigate.h"

# run NAME COMMAND...: runs a host in a fresh folder holding a copy of
# examples/walker (as the README's hosts expect), its output kept.
run() {
  local name=$1 dir=$work/run-$1
  shift
  mkdir -p "$dir/examples"
  cp -r "$src/examples/walker" "$dir/"
  cp -r "$src/examples/walker" "$dir/examples/"
  if (cd "$dir" && "$@") > "$dir/out.txt" 2>&1; then
    ok "$name: $(head -n 1 "$dir/out.txt")"
  else
    fail "$name: $(cat "$dir/out.txt")"
  fi
}
# hosts NAME DIR: runs the two hosts a test project built in DIR.
hosts() {
  run "$1 host" "$2/host" . "$version"
  run "$1 program" "$2/program" walker/dflow.txt
}

# --- 1. The install, into $HOME/marvot as the README has it.
home=$work/home
prefix=$home/marvot
HOME=$home cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 \
  || { cat "$work/install.log"; fail "cmake --install"; }
for f in include/marvot_navigate.h include/marvot.h bin/marvot-navigate \
         lib/libMarvotNavigate.so.$version lib/libmarvot.so.$version \
         lib/cmake/MarvotNavigate/MarvotNavigateConfig.cmake \
         lib/pkgconfig/marvot-navigate.pc lib/pkgconfig/marvot.pc \
         lib/python3/dist-packages/marvot/__init__.py lib/python3/dist-packages/marvot/_version.py \
         lib/python3/dist-packages/marvot/py.typed lib/python3/dist-packages/marvot/libmarvot.so \
         share/doc/MarvotNavigate/README.md share/man/man1/marvot-navigate.1.gz; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
# What the Debian packages alone carry stays out of a plain install.
[ -z "$(find "$prefix/share/doc" -name copyright -o -name 'changelog*')" ] \
  || fail "a plain install holds the packages' copyright or changelog"
for lib in MarvotNavigate marvot; do
  [ "$(readlink "$prefix/lib/lib$lib.so.$major")" = "lib$lib.so.$version" ] \
    || fail "lib$lib.so.$major does not point at lib$lib.so.$version"
done
for f in bin/marvot-navigate lib/libMarvotNavigate.so.$version lib/libmarvot.so.$version; do
  runpath=$(readelf -d "$prefix/$f" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [ "$runpath" = '$ORIGIN/../lib' ] || fail "$f: search path '$runpath', not \$ORIGIN/../lib"
done

# --- 2. find_package
if cmake -S "$src/tests/install/find_package" -B "$work/find_package" \
       -DCMAKE_PREFIX_PATH="$prefix" > "$work/find_package.log" 2>&1 \
    && cmake --build "$work/find_package" >> "$work/find_package.log" 2>&1; then
  hosts find_package "$work/find_package"
else
  cat "$work/find_package.log"; fail "find_package hosts did not build"
fi

# --- 3. pkg-config, both files, as the README's command: the prefix written
# out whole, and a host that finds the library by its -rpath alone.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
for pc in marvot-navigate:host marvot:program; do
  name=${pc%%:*} source=${pc#*:}
  [ "$(pkg-config --variable=prefix "$name")" = "$prefix" ] || fail "$name.pc: prefix is not $prefix"
  [ "$(pkg-config --modversion "$name")" = "$version" ] || fail "$name.pc: version"
  if cc -Wall -Wextra -Werror -o "$work/pkgconfig-$source" "$src/tests/install/$source.c" \
         $(pkg-config --cflags --libs "$name") -Wl,-rpath,"$(pkg-config --variable=libdir "$name")" \
         > "$work/pkgconfig-$source.log" 2>&1; then
    :
  else
    cat "$work/pkgconfig-$source.log"; fail "$name.pc: $source did not build"
  fi
done
[ -x "$work/pkgconfig-host" ] && run "marvot-navigate.pc host" "$work/pkgconfig-host" . "$version"
[ -x "$work/pkgconfig-program" ] && run "marvot.pc program" "$work/pkgconfig-program" walker/dflow.txt

# --- 4. add_subdirectory: the two libraries from their sources, nothing
# else built, no warning made an error, the host's own libraries untouched.
sub=$work/subdirectory
if cmake -S "$src/tests/install/subdirectory" -B "$sub" -DMARVOT_SOURCE_DIR="$src" \
       -DCMAKE_EXPORT_COMPILE_COMMANDS=ON > "$work/subdirectory.log" 2>&1 \
    && cmake --build "$sub" -j4 >> "$work/subdirectory.log" 2>&1; then
  hosts add_subdirectory "$sub"
  [ -z "$(find "$sub/marvot" -name marvot-navigate -type f)" ] \
    || fail "add_subdirectory built marvot-navigate unasked"
  ! grep -q -- '-Werror' "$sub/compile_commands.json" || fail "add_subdirectory compiles with -Werror"
  grep -q -- '-Wall' "$sub/compile_commands.json" || fail "add_subdirectory lost the warnings"
  [ -f "$sub/libown.a" ] || fail "the host's own library is not built as CMake's default, static"
  [ -z "$(find "$sub/marvot" -name 'marvot*.py' -o -name 'tests' -type d)" ] \
    || fail "add_subdirectory brought the tests or the Python package"
else
  tail -20 "$work/subdirectory.log"; fail "add_subdirectory hosts did not build"
fi
# Asked for, the program comes too.
if cmake -S "$src/tests/install/subdirectory" -B "$work/subdirectory-tools" -DMARVOT_SOURCE_DIR="$src" \
       -DMARVOT_BUILD_TOOLS=ON > "$work/subdirectory-tools.log" 2>&1; then
  cmake --build "$work/subdirectory-tools" --target help | grep -x '\.\.\. marvot-navigate' > /dev/null \
    || fail "add_subdirectory with MARVOT_BUILD_TOOLS=ON has no marvot-navigate"
else
  tail -20 "$work/subdirectory-tools.log"; fail "add_subdirectory with MARVOT_BUILD_TOOLS=ON"
fi

# --- 5. A static build, found by find_package and by pkg-config --static,
# by hosts in C alone; they then need no library at run time.
static=$work/static
mkdir -p "$static"
if cmake -S "$src" -B "$static/build" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
       -DMARVOT_BUILD_TOOLS=OFF -DCMAKE_BUILD_TYPE=Release > "$static/build.log" 2>&1 \
    && cmake --build "$static/build" -j8 >> "$static/build.log" 2>&1 \
    && cmake --install "$static/build" --prefix "$static/prefix" >> "$static/build.log" 2>&1; then
  for f in lib/libMarvotNavigate.a lib/libmarvot.a include/marvot.h lib/pkgconfig/marvot.pc; do
    [ -e "$static/prefix/$f" ] || fail "static: not installed: $f"
  done
  [ -z "$(find "$static/prefix" -name '*.so*')" ] || fail "static: a shared library was installed"
  [ ! -e "$static/prefix/bin/marvot-navigate" ] || fail "static: MARVOT_BUILD_TOOLS=OFF installed the program"
  if cmake -S "$src/tests/install/find_package" -B "$static/find_package" \
         -DCMAKE_PREFIX_PATH="$static/prefix" > "$static/find_package.log" 2>&1 \
      && cmake --build "$static/find_package" >> "$static/find_package.log" 2>&1; then
    hosts "static find_package" "$static/find_package"
    readelf -d "$static/find_package/program" | grep -q 'NEEDED.*marvot' \
      && fail "static: the program needs a shared libmarvot"
  else
    cat "$static/find_package.log"; fail "static: find_package hosts did not build"
  fi
  if cc -Wall -Wextra -Werror -o "$static/pkgconfig-program" "$src/tests/install/program.c" \
         $(PKG_CONFIG_PATH=$static/prefix/lib/pkgconfig pkg-config --static --cflags --libs marvot) \
         > "$static/pkgconfig.log" 2>&1; then
    run "static marvot.pc program" "$static/pkgconfig-program" walker/dflow.txt
  else
    cat "$static/pkgconfig.log"; fail "static: marvot.pc --static program did not build"
  fi
else
  tail -20 "$static/build.log"; fail "static build"
fi

# --- 6. The README's examples against the install in $HOME/marvot, run as
# the README gives them. readme_block PATTERN: the fenced block that holds
# a line matching PATTERN.
readme_block() {
  awk -v pattern="$1" '
    /^```/ { if (inside) { if (found) { printf "%s", text; exit } inside = 0; text = "" }
             else { inside = 1; found = 0 } next }
    inside { text = text $0 "\n"; if ($0 ~ pattern) found = 1 }' "$src/README.md"
}
readme=$work/readme
mkdir -p "$readme"
readme_block '"marvot_navigate.h"' > "$readme/host.c"
readme_block '"marvot.h"' > "$readme/program.c"
readme_block 'ctypes.CDLL' > "$readme/snippet.py"
for f in host.c program.c snippet.py; do [ -s "$readme/$f" ] || fail "README: no $f example found"; done
# The pkg-config command of "Build it yourself", for the drainnavigation host.
(cd "$readme" && HOME=$home PKG_CONFIG_PATH=$home/marvot/lib/pkgconfig && export HOME PKG_CONFIG_PATH \
  && cc host.c $(pkg-config --cflags --libs marvot-navigate) \
       -Wl,-rpath,"$(pkg-config --variable=libdir marvot-navigate)" -o host \
  && cc program.c $(pkg-config --cflags --libs marvot) \
       -Wl,-rpath,"$(pkg-config --variable=libdir marvot)" -o program) > "$readme/build.log" 2>&1 \
  || { cat "$readme/build.log"; fail "README: the examples did not build"; }
if [ -x "$readme/host" ]; then
  run "README host" "$readme/host"
  [ -s "$work/run-README host/walker/results.txt" ] || fail "README host: no results.txt"
fi
if [ -x "$readme/program" ]; then
  run "README program" "$readme/program"
  printf '%s\n' 5329339 5329315 5329317 5329305 5329293 5329303 | cmp -s - "$work/run-README program/out.txt" \
    || fail "README program: not the six reaches the README says it prints"
fi
run "README ctypes" env HOME="$home" "$python" "$readme/snippet.py"
grep -qx 'status 0 - results in walker/results.txt' "$work/run-README ctypes/out.txt" \
  || fail "README ctypes: not status 0"
# The distance example: its command and its output, with the program installed.
cmp -s "$src/examples/walker/lengths.csv" <(bash "$src/examples/walker/make-lengths.sh") \
  || fail "examples/walker/lengths.csv is not what make-lengths.sh writes"
awk '/^\$ marvot-navigate distance --table examples\/walker/ { on = 1 }
     on && /^```/ { exit }
     on { print }' "$src/README.md" > "$readme/distance.txt"
# The command runs on while its lines end in a backslash; its output follows.
awk 'command && !/\\$/ { print > "/dev/stderr"; next }
     { line = $0; sub(/^\$ /, "", line); more = sub(/\\$/, "", line); printf "%s", line
       if (!more) command = 1 }' "$readme/distance.txt" > "$readme/distance.sh" 2> "$readme/distance.want"
command=$(cat "$readme/distance.sh")
if [ -n "$command" ] && [ -s "$readme/distance.want" ]; then
  run "README distance" env PATH="$prefix/bin:$PATH" bash -c "$command"
  cmp -s "$readme/distance.want" "$work/run-README distance/out.txt" \
    || { diff "$readme/distance.want" "$work/run-README distance/out.txt"; fail "README distance: output"; }
else
  fail "README: no distance example on examples/walker"
fi

# --- 7. The Python package from python/ alone: its version without the C
# library, pip leaving the folder as it was, an sdist that installs.
got=$(cd "$work" && MARVOT_LIBRARY=$work/none PYTHONPATH=$src/python "$python" -c \
  'import marvot; print(marvot.__version__)' 2>&1)
[ "$got" = "$version" ] || fail "marvot.__version__ without the library: $got"
py=$work/python-alone
mkdir -p "$py"
cp -r "$src/python" "$py/"
rm -rf "$py/python/tests"
(cd "$py/python" && find . | sort) > "$py/before"
if "$python" -m pip install -q --no-build-isolation --no-deps --no-index --target "$py/pip" \
     "$py/python" > "$py/pip.log" 2>&1; then
  (cd "$py/python" && find . | sort) | diff "$py/before" - > "$py/left" \
    || fail "pip install ./python left files in the folder: $(tr '\n' ' ' < "$py/left")"
  [ -f "$py/pip/marvot/py.typed" ] || fail "pip install: no py.typed"
  got=$(cd "$work" && MARVOT_LIBRARY=$prefix/lib/libmarvot.so.$major PYTHONPATH=$py/pip "$python" -c \
    'import marvot; print(marvot.__version__, marvot.version())' 2>&1)
  [ "$got" = "$version $version" ] || fail "pip-installed package: $got"
else
  cat "$py/pip.log"; fail "pip install ./python"
fi
if (cd "$py/python" && "$python" -c 'import sys
from setuptools import build_meta
print(build_meta.build_sdist(sys.argv[1]))' "$py/sdist") > "$py/sdist.log" 2>&1 \
   && "$python" -m pip install -q --no-build-isolation --no-deps --no-index --target "$py/from-sdist" \
        "$py/sdist/marvot-$version.tar.gz" >> "$py/sdist.log" 2>&1; then
  [ -f "$py/from-sdist/marvot/_version.py" ] && [ -f "$py/from-sdist/marvot/py.typed" ] \
    || fail "the sdist's package lacks _version.py or py.typed"
  ok "sdist marvot-$version.tar.gz"
else
  cat "$py/sdist.log"; fail "sdist of python/"
fi

# --- 8. One version everywhere.
soname=$(readelf -d "$prefix/lib/libMarvotNavigate.so.$version" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = "libMarvotNavigate.so.$major" ] || fail "soname $soname"
soname=$(readelf -d "$prefix/lib/libmarvot.so.$version" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = "libmarvot.so.$major" ] || fail "soname $soname"
[ "$("$prefix/bin/marvot-navigate" --version)" = "marvot-navigate $version" ] || fail "--version"
[ "$("$prefix/bin/marvot-navigate" -V)" = "marvot-navigate $version" ] || fail "-V"
grep -q "PACKAGE_VERSION \"$version\"" "$prefix/lib/cmake/MarvotNavigate/MarvotNavigateConfigVersion.cmake" \
  || fail "CMake package version"

# --- 9. The Debian packages.
if command -v dpkg-deb >/dev/null 2>&1 && command -v dpkg-shlibdeps >/dev/null 2>&1; then
  bash "$src/tests/install/deb_test.sh" "$src" "$work/deb" "$version" || failures=$((failures + 1))
else
  skip "Debian packages: no dpkg-deb or dpkg-shlibdeps (scripts/install-package-tools.sh)"
fi

[ "$failures" -eq 0 ] || exit 1
echo "install: all checks passed (version $version)"
