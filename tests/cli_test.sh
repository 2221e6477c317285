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
work=$(mktemp -d) || { echo "cannot make a scratch folder" >&2; exit 1; }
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

# What the one-request form says on standard error: one line per status,
# warnings for slips; the files and the status stay the call's own.
err_of() {  # folder, request: prints the status, then standard error
  (cd "$1" && "$cli" "$2" 2>"$work/err" >/dev/null; echo "$?"; cat "$work/err")
}
nl=$'\n'
check "status 1 names the table" "1${nl}marvot-navigate: the flow table ./nothere/dflow.txt cannot be opened or holds no record; the message file ./walker.out tells why (status 1)" \
  "$(err_of "$work" 'N01`1`walker`nothere/`none`./')"
check "status 2" "2${nl}marvot-navigate: the request has fewer than six fields separated by backticks; see marvot-navigate --help (status 2)" \
  "$(err_of "$work" 'N01`1`walker`x')"
check "status 3 names the folder" "3${nl}marvot-navigate: the message folder t1/ does not exist (status 3)" \
  "$(err_of "$work" 'N01`1`t`v/`d`t1/')"
check "status 4 names both files" "4${nl}marvot-navigate: the results file ./nodir/results.txt cannot be created; see the message file ./t.out (status 4)" \
  "$(err_of "$work" 'N01`1`t`nodir/`d`./')"
check "checks naming no walk" "0${nl}marvot-navigate: warning: the checks field \"n01n04\" names no walk; the codes are upper-case N01 to N04" \
  "$(err_of "$work" 'n01n04`5329293`walker`walker/`none`./')"
check "N1 names no walk either" "0${nl}marvot-navigate: warning: the checks field \"N1\" names no walk; the codes are upper-case N01 to N04" \
  "$(err_of "$work" 'N1`5329293`walker`walker/`none`./')"
check "start in no link" "0${nl}marvot-navigate: warning: the start reach 77 is in no link of ./walker/dflow.txt" \
  "$(err_of "$work" 'N01N03`77`walker`walker/`none`./')"
check "start in no link: results as the call wrote them" "$(printf '"com_id"\r\n77\r\n77\r\n')" "$(cat "$work/walker/results.txt")"
check "a good request says nothing" "0" "$(err_of "$work" 'N01`5329305`walker`walker/`none`./')"
check "a start that is a headwater with no way down is in a link" "0" "$(err_of "$work" 'N02`5329871`walker`walker/`none`./')"

for option in -V --version; do
  check "$option" "marvot-navigate $(sed -n 's/^#define MARVOT_NAVIGATE_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' "$examples/../include/marvot_navigate.h" | paste -sd.)" "$("$cli" "$option")"
done
"$cli" -h >"$work/out" 2>&1; check "-h" 0 $?
check "-h is --help" "$("$cli" --help)" "$(cat "$work/out")"
out=$(cd "$work" && { "$cli" chek --table x 2>&1 >/dev/null; echo "status $?"; })
check "unknown command" "marvot-navigate: unknown command \"chek\"${nl}The commands are batch, check, distance, nearest, import, attributes, nesting and map, or a request in one argument.${nl}Try 'marvot-navigate --help'.${nl}status 64" "$out"
out=$(cd "$work" && { "$cli" --verbose 2>&1 >/dev/null; echo "status $?"; })
check "unknown option" "marvot-navigate: unknown option \"--verbose\"${nl}Try 'marvot-navigate --help'.${nl}status 64" "$out"

# The --help example, run as written from a copy of the source root.
mkdir -p "$work/root/examples"
cp -r "$examples/walker" "$work/root/examples/"
example=$("$cli" --help | sed -n "s/^  marvot-navigate '/'/p")
(cd "$work/root" && eval "\"$cli\" $example" 2>"$work/err"); check "the --help example runs" 0 $?
check "the --help example: quiet" "" "$(cat "$work/err")"
check "the --help example: its files" "yes" "$([ -s "$work/root/walker.out" ] && [ -s "$work/root/examples/walker/results.txt" ] && echo yes)"

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "cli: all checks passed"
