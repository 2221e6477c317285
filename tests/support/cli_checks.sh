# What the command-line tests share, sourced by them: a scratch folder $w,
# removed at exit, and checks that count their failures in $fails.
w=$(mktemp -d) || { echo "cannot make a scratch folder" >&2; exit 1; }
trap 'rm -rf "$w"' EXIT
fails=0
expect() {  # NAME EXPECTED-FILE ACTUAL-FILE
  if ! cmp -s "$2" "$3"; then echo "FAIL $1"; diff "$2" "$3"; fails=$((fails + 1)); fi
}
status() {  # NAME WANT GOT
  if [ "$2" != "$3" ]; then echo "FAIL $1: exit $3, wanted $2"; fails=$((fails + 1)); fi
}
