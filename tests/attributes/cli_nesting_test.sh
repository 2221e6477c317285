#!/usr/bin/env bash
# marvot-navigate nesting: the whole output for sites on a braid with a
# tributary and a loop beside it, the sites file's forms, what standard
# error says, and the exit statuses.
# usage: cli_nesting_test.sh CLI
set -uo pipefail
cli=$1
. "$(dirname "$0")/../support/cli_checks.sh"
printf 'from_id,to_id,branch_level,flow_code\r\n0,10,0,709\r\n10,20,0,709\r\n10,30,1,709\r\n20,40,0,709\r\n30,40,0,709\r\n50,40,0,709\r\n40,60,0,709\r\n60,0,0,709\r\n70,80,0,709\r\n80,70,0,709\r\n90,70,0,709\r\n' > "$w/dflow.txt"

# A header, a byte order mark, CR LF, blank lines, an id no reach has.
# 40 meets 10 again by the minor branch 30, beside 20 and 50; the loop's
# sites share a level.
printf '\xEF\xBB\xBFsite_id\r\n20\r\n10\r\n\r\n  40 \r\n60\r\n50\r\n77\r\n80\r\n70\r\n90\r\n' > "$w/sites.txt"
"$cli" nesting --table "$w/dflow.txt" --sites "$w/sites.txt" --out "$w/out.csv" 2> "$w/err"
status sites 0 $?
printf 'site_id,level,downstream_site_id\n10,1,20\n20,2,40\n40,3,60\n50,1,40\n60,4,\n70,2,\n80,2,70\n90,1,70\n' > "$w/want"
expect sites "$w/want" "$w/out.csv"
printf 'marvot-navigate nesting: %s: 1 site is no reach of the network (the first, 77, on line 8)\n' "$w/sites.txt" > "$w/want"
expect sites-stderr "$w/want" "$w/err"

# Without a header; one site alone.
printf '60\n' > "$w/one.txt"
"$cli" nesting --table "$w/dflow.txt" --sites "$w/one.txt" > "$w/out" 2> "$w/err"
status one 0 $?
printf 'site_id,level,downstream_site_id\n60,1,\n' > "$w/want"
expect one "$w/want" "$w/out"

# A sites file with an error: exit 2 and the line; the old output stays.
cp "$w/out.csv" "$w/kept"
while read -r name text message; do
  printf "$text" > "$w/bad.txt"
  "$cli" nesting --table "$w/dflow.txt" --sites "$w/bad.txt" --out "$w/out.csv" 2> "$w/err"
  status "$name" 2 $?
  printf "marvot-navigate nesting: ${message}\n" "$w/bad.txt" > "$w/want"
  expect "$name-stderr" "$w/want" "$w/err"
  expect "$name-kept" "$w/kept" "$w/out.csv"
done <<'ROWS'
not-an-id 10\nx1\n %s line 2: expected a site id, found "x1"
header-late 10\nsite_id\n %s line 2: expected a site id, found "site_id"
twice site_id\n10\n20\n10\n %s lines 2 and 4: site 10 stands twice
none site_id\n\n the sites file %s holds no site
empty \n the sites file %s holds no site
ROWS

"$cli" nesting --table "$w/dflow.txt" --sites "$w/none.txt" 2> "$w/err"
status no-sites-file 2 $?
printf 'marvot-navigate nesting: cannot open the sites file %s: No such file or directory\n' "$w/none.txt" > "$w/want"
expect no-sites-file-stderr "$w/want" "$w/err"
"$cli" nesting --table "$w/dflow.txt" --sites "$w/sites.txt" --out "$w/sites.txt" 2> "$w/err"
status out-is-input 2 $?
printf 'marvot-navigate nesting: --out %s names the sites file %s\n' "$w/sites.txt" "$w/sites.txt" > "$w/want"
expect out-is-input-stderr "$w/want" "$w/err"
printf 'from_id,to_id,branch_level,flow_code\n' > "$w/empty.txt"
"$cli" nesting --table "$w/empty.txt" --sites "$w/one.txt" 2> "$w/err"
status no-record 2 $?

while read -r name args; do
  # shellcheck disable=SC2086
  "$cli" nesting $args > /dev/null 2> "$w/err"
  status "$name" 64 $?
done <<ARGS
no-table --sites $w/one.txt
no-sites --table $w/dflow.txt
unknown-option --table $w/dflow.txt --sites $w/one.txt --level 2
twice --table $w/dflow.txt --sites $w/one.txt --sites $w/one.txt
stray --table $w/dflow.txt --sites $w/one.txt extra
ARGS
"$cli" nesting --table "$w/dflow.txt" 2> "$w/err"
printf "marvot-navigate nesting: --sites is required\nTry 'marvot-navigate nesting --help'.\n" > "$w/want"
expect usage-stderr "$w/want" "$w/err"
"$cli" nesting --help > "$w/out"
status help 0 $?
grep -q '^usage: marvot-navigate nesting --table PATH --sites PATH' "$w/out" || { echo "FAIL help text"; fails=$((fails + 1)); }

[ "$fails" -eq 0 ] && echo "all nesting command checks pass"
exit $((fails > 0))
