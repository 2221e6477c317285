#!/usr/bin/env bash
# The platform layer keeps each system apart: the files shared by every
# system (src/platform/*) hold no conditional beyond their include guard,
# and outside src/platform/posix and src/platform/windows only the export
# headers ask which system they are built for.
#
# usage: tests/platform_layout_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
status=0

# Conditionals in the shared files; an include guard is "#ifndef X_H_".
while IFS= read -r line; do
  case $line in
    *:'#ifndef MARVOT_'*_H_) ;;
    *) echo "conditional in a shared platform file: $line" >&2; status=1 ;;
  esac
done < <(grep -Hn '^[[:space:]]*#[[:space:]]*if' src/platform/*.cpp src/platform/*.h || true)

# Every concern one system implements, the other implements too.
for file in src/platform/posix/*.cpp; do
  name=${file#src/platform/posix/}
  [ -f "src/platform/windows/$name" ] || { echo "no Windows $name beside $file" >&2; status=1; }
done
for file in src/platform/windows/*.cpp; do
  name=${file#src/platform/windows/}
  [ "$name" = dll_main.cpp ] && continue  # the DLL's entry point: Windows alone has one
  [ -f "src/platform/posix/$name" ] || { echo "no POSIX $name beside $file" >&2; status=1; }
done

# The system named anywhere else in the code.
while IFS= read -r file; do
  case $file in
    src/platform/posix/* | src/platform/windows/* | include/marvot.h | include/marvot_navigate.h) ;;
    *) echo "a system test outside the platform folders: $file" >&2; status=1 ;;
  esac
done < <(grep -rlE '_WIN32|__linux__|__APPLE__|__unix__' --include='*.cpp' --include='*.h' \
           src include tools || true)

[ "$status" -eq 0 ] && echo "platform layout: each system apart"
exit "$status"
