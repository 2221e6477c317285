#!/usr/bin/env bash
# The Debian packages, as scripts/package-deb.sh makes them: their names,
# fields and files, lintian's errors; then, as root, each installed, used
# (the program, a C host through pkg-config, a CMake host, import marvot)
# and purged, leaving nothing behind.
#
# usage: tests/install/deb_test.sh SOURCE_DIR WORK_DIR VERSION
set -u
src=$1
work=$2
version=$3
major=${version%%.*}
failures=0
fail() { echo "FAIL: deb: $1"; failures=$((failures + 1)); }
ok() { echo "ok   deb: $1"; }
skip() { echo "skip deb: $1"; }
rm -rf "$work"
mkdir -p "$work"
multiarch=$(cc -print-multiarch)
libdir=usr/lib/$multiarch
lib=libmarvot-navigate$major dev=libmarvot-navigate-dev cli=marvot-navigate py=python3-marvot
packages="$lib $dev $cli $py"

if ! bash "$src/scripts/package-deb.sh" "$work/build" "$work/out" > "$work/package.log" 2>&1; then
  tail -20 "$work/package.log"; fail "scripts/package-deb.sh"; exit 1
fi
arch=$(dpkg --print-architecture)
deb() {  # the file of package $1
  case $1 in
    "$py") echo "$work/out/${1}_${version}_all.deb" ;;
    *) echo "$work/out/${1}_${version}_${arch}.deb" ;;
  esac
}
for p in $packages; do
  f=$(deb "$p")
  if [ ! -f "$f" ]; then fail "no $(basename "$f")"; continue; fi
  [ "$(dpkg-deb -f "$f" Package)" = "$p" ] || fail "$p: Package field"
  [ "$(dpkg-deb -f "$f" Version)" = "$version" ] || fail "$p: Version field"
  dpkg-deb -c "$f" | awk '{print $6}' | sed 's|^\./||' > "$work/$p.files"
  for doc in copyright changelog.gz; do
    grep -qx "usr/share/doc/$p/$doc" "$work/$p.files" || fail "$p: no /usr/share/doc/$p/$doc"
  done
  ok "$(basename "$f"): $(dpkg-deb -f "$f" Depends)"
done
[ "$(ls "$work/out"/*.deb 2>/dev/null | wc -l)" -eq 4 ] || fail "not exactly four packages: $(ls "$work/out")"

# What each holds, and what it depends on.
has() {  # package, file...
  local p=$1
  shift
  for f in "$@"; do grep -qx "$f" "$work/$p.files" || fail "$p: no /$f"; done
}
lacks() {  # package, pattern: no file of the package matches
  grep -q "$2" "$work/$1.files" && fail "$1: holds $(grep "$2" "$work/$1.files" | head -n 1)"
}
has "$lib" "$libdir/libMarvotNavigate.so.$version" "$libdir/libMarvotNavigate.so.$major" \
  "$libdir/libmarvot.so.$version" "$libdir/libmarvot.so.$major"
lacks "$lib" '\.so$'
lacks "$lib" '^usr/include/'
has "$dev" usr/include/marvot_navigate.h usr/include/marvot.h "$libdir/libMarvotNavigate.so" \
  "$libdir/libmarvot.so" "$libdir/pkgconfig/marvot.pc" "$libdir/pkgconfig/marvot-navigate.pc" \
  "$libdir/cmake/MarvotNavigate/MarvotNavigateConfig.cmake"
lacks "$dev" '\.so\.'
has "$cli" usr/bin/marvot-navigate usr/share/man/man1/marvot-navigate.1.gz
has "$py" usr/lib/python3/dist-packages/marvot/__init__.py usr/lib/python3/dist-packages/marvot/py.typed
lacks "$py" 'libmarvot'
dpkg-deb --ctrl-tarfile "$(deb "$lib")" | tar -xO ./shlibs > "$work/shlibs" 2>/dev/null
printf 'libMarvotNavigate %s %s (>= %s)\nlibmarvot %s %s (>= %s)\n' "$major" "$lib" "$version" \
  "$major" "$lib" "$version" | cmp -s - "$work/shlibs" || fail "$lib: shlibs: $(cat "$work/shlibs")"
dpkg-deb --ctrl-tarfile "$(deb "$lib")" | tar -xO ./triggers 2>/dev/null | grep -qx 'activate-noawait ldconfig' \
  || fail "$lib: no ldconfig trigger"
[ "$(dpkg-deb -f "$(deb "$dev")" Depends)" = "$lib (= $version)" ] || fail "$dev: Depends"
[ "$(dpkg-deb -f "$(deb "$py")" Depends)" = "python3, python3-numpy, $lib (= $version)" ] || fail "$py: Depends"
for p in "$lib" "$cli"; do
  dpkg-deb -f "$(deb "$p")" Depends | grep -q 'libc6 (>= ' || fail "$p: Depends without libc6"
done
summaries=$(for p in $packages; do dpkg-deb -f "$(deb "$p")" Description | head -n 1; done)
[ "$(sort -u <<< "$summaries" | wc -l)" -eq 4 ] || fail "the packages share a summary: $summaries"

# lintian: its errors fail the test; its warnings are shown.
if command -v lintian >/dev/null 2>&1; then
  lintian "$work/out"/*.deb > "$work/lintian.txt" 2>&1
  grep '^E:' "$work/lintian.txt" && fail "lintian errors (above)"
  grep '^W:' "$work/lintian.txt" | sed 's/^/     lintian /'
  ok "lintian: no errors"
else
  skip "lintian: not installed (scripts/install-package-tools.sh)"
fi

# Installed, used, removed: as root only, one test at a time on the machine,
# and never over packages of these names that something else installed.
installed() { dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q ' installed$'; }
use_and_remove() {
  local p
  for p in $packages; do
    if installed "$p"; then skip "install: $p is already installed on this machine, not replaced"; return 0; fi
  done
  # Another install on the machine holds dpkg's lock for a while: wait for
  # it (up to four minutes), and say so when it is never free.
  local tries=0
  until dpkg -i "$work/out"/*.deb > "$work/dpkg-i.log" 2>&1; do
    if ! grep -q 'lock' "$work/dpkg-i.log"; then
      cat "$work/dpkg-i.log"; fail "dpkg -i"; break
    fi
    tries=$((tries + 1))
    if [ "$tries" -ge 48 ]; then
      skip "install: dpkg stayed locked by another install: $(tail -n 1 "$work/dpkg-i.log")"; return 0
    fi
    sleep 5
  done
  for p in $packages; do installed "$p" || fail "$p not installed by dpkg -i"; done
  cat $(for p in $packages; do echo "/var/lib/dpkg/info/$p.list"; done) | sort -u > "$work/dpkg-list" 2>/dev/null
  local use=$work/use
  mkdir -p "$use"
  cp -r "$src/examples/walker" "$use/"
  # The program, from the system's path.
  [ "$(/usr/bin/marvot-navigate --version)" = "marvot-navigate $version" ] || fail "installed --version"
  (cd "$use" && /usr/bin/marvot-navigate 'N01`5329339`walker`walker/`none`./' > /dev/null 2>&1)
  [ "$(sed -n 2p "$use/walker/results.txt" 2>/dev/null)" = $'5329339\r' ] || fail "installed program: no results"
  # pkg-config knows the system's folders and names none of them.
  for pc in marvot-navigate:-lMarvotNavigate marvot:-lmarvot; do
    got=$(env -u PKG_CONFIG_PATH pkg-config --cflags --libs "${pc%%:*}" | sed 's/ *$//')
    [ "$got" = "${pc#*:}" ] || fail "${pc%%:*}.pc after the install gives '$got', not '${pc#*:}'"
  done
  if cc -Wall -Werror -o "$use/host" "$src/tests/install/host.c" \
       $(env -u PKG_CONFIG_PATH pkg-config --cflags --libs marvot-navigate) > "$use/cc.log" 2>&1 \
      && (cd "$use" && ./host . "$version") > "$use/host.out" 2>&1; then
    ok "C host through the system's marvot-navigate.pc: $(cat "$use/host.out")"
  else
    cat "$use/cc.log" "$use/host.out" 2>/dev/null; fail "C host against the installed packages"
  fi
  if cmake -S "$src/tests/install/find_package" -B "$use/cmake" > "$use/cmake.log" 2>&1 \
      && cmake --build "$use/cmake" >> "$use/cmake.log" 2>&1 \
      && "$use/cmake/program" "$use/walker/dflow.txt" > "$use/program.out" 2>&1; then
    ok "CMake program through the system's package: $(cat "$use/program.out")"
  else
    cat "$use/cmake.log" "$use/program.out" 2>/dev/null; fail "CMake host against the installed packages"
  fi
  # import marvot, by the system's Python from the system's folders, bytecode and all.
  got=$(cd "$use" && env -u PYTHONPATH -u MARVOT_LIBRARY -u PYTHONDONTWRITEBYTECODE /usr/bin/python3 -c '
import marvot
net = marvot.open("walker/dflow.txt")
print(marvot.__file__, marvot.__version__, marvot.version(), len(net.downstream(5329339)))' 2>&1)
  [ "$got" = "/usr/lib/python3/dist-packages/marvot/__init__.py $version $version 6" ] \
    || fail "import marvot from the package: $got"
  # Removed and purged: every file gone, nothing left in dpkg's records (a
  # package with a postrm stays "config-files" after a plain -r), the
  # libraries out of the loader's cache.
  tries=0
  until dpkg --purge $packages > "$work/dpkg-r.log" 2>&1; do
    tries=$((tries + 1))
    if ! grep -q 'lock' "$work/dpkg-r.log" || [ "$tries" -ge 48 ]; then
      cat "$work/dpkg-r.log"; fail "dpkg --purge"; break
    fi
    sleep 5
  done
  grep -i 'warning' "$work/dpkg-r.log" && fail "dpkg --purge warned (above)"
  for p in $packages; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -qv 'not-installed$' && fail "$p still known to dpkg"
  done
  while read -r f; do
    [ -f "$f" ] || [ -L "$f" ] && fail "left after removal: $f"
  done < "$work/dpkg-list"
  [ ! -e /usr/lib/python3/dist-packages/marvot ] || fail "left after removal: /usr/lib/python3/dist-packages/marvot"
  ldconfig -p | grep -q 'libmarvot\.so\|libMarvotNavigate\.so' && fail "the loader's cache still names the libraries"
  ok "installed, used and removed"
}
if [ "$(id -u)" -ne 0 ]; then
  skip "install: dpkg -i needs root"
elif ! command -v flock >/dev/null 2>&1; then
  skip "install: no flock to keep two runs apart"
else
  exec 9> /tmp/marvot-navigate-deb-test.lock
  flock 9
  use_and_remove
  flock -u 9
fi
[ "$failures" -eq 0 ]
