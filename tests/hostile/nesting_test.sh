#!/usr/bin/env bash
# marvot-navigate nesting against sites that are no reach of the river
# network: an id no link names, reach 0, a negative id, and ids that only
# links of other codes name (which the attributes give no row either).
# usage: nesting_test.sh CLI
set -uo pipefail
cli=$1
. "$(dirname "$0")/../support/cli_checks.sh"
printf 'from_id,to_id,branch_level,flow_code\n0,5,0,709\n5,0,0,709\n7,5,0,712\n8,9,0,710\n' > "$w/dflow.txt"
printf 'site_id\n9\n-5\n5\n0\n7\n99\n8\n' > "$w/sites.txt"
"$cli" nesting --table "$w/dflow.txt" --sites "$w/sites.txt" --out "$w/out.csv" 2> "$w/err"
status off-network 0 $?
printf 'site_id,level,downstream_site_id\n5,1,\n' > "$w/want"
expect off-network "$w/want" "$w/out.csv"
printf 'marvot-navigate nesting: %s: 6 sites are no reach of the network (the first, 9, on line 2)\n' \
  "$w/sites.txt" > "$w/want"
expect off-network-stderr "$w/want" "$w/err"

[ "$fails" -eq 0 ] && echo "all hostile nesting checks pass"
exit $((fails > 0))
