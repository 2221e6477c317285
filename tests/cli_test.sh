#!/usr/bin/env bash
# The command-line program and the shared library as built: exit statuses,
# usage, and the library's export set.
set -u
cli=$1
lib=$2
examples=$3
failures=0
check() {  # name, expected, actual
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected [$2], got [$3]"
    failures=$((failures + 1))
  fi
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

check "exports" "drainnavigation" "$(nm -D --defined-only "$lib" | awk '{print $3}' | sort -u | tr '\n' ' ' | sed 's/ $//')"

"$cli" >/dev/null 2>"$work/err"; check "no argument" 64 $?
grep -q '^usage: marvot-navigate' "$work/err"; check "usage on stderr" 0 $?
"$cli" a b >/dev/null 2>&1; check "two arguments" 64 $?
"$cli" --help >"$work/out" 2>&1; check "--help" 0 $?
grep -q 'Exit status' "$work/out"; check "help names exit statuses" 0 $?

cp -r "$examples/walker" "$work/"
(cd "$work" && "$cli" 'N01`5329293`walker`walker/`none`./'); check "a run" 0 $?
check "results of N01 from the head" "$(printf '"com_id"\r\n5329293\r\n5329303\r\n')" "$(head -c 28 "$work/walker/results.txt")"
mkdir -p "$work/nothere"
(cd "$work" && "$cli" 'N01`1`walker`nothere/`none`./'); check "missing flow table, folder present" 1 $?
check "missing table: results keep the header" "$(printf '"com_id"\r\n')" "$(cat "$work/nothere/results.txt")"
tail -c 37 "$work/walker.out" | grep -q 'The file dflow.txt was not opened.'; check "missing table: last line" 0 $?
"$cli" 'five`fields`only`here`x'; check "bad request" 2 $?
"$cli" "N01\`1\`t\`v/\`d\`$work/missing/"; check "no message folder" 3 $?
(cd "$work" && "$cli" 'N01`1`t`nodir/`d`./'); check "no results folder" 4 $?

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "cli: all checks passed"
