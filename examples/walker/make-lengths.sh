#!/usr/bin/env bash
# Writes examples/walker/lengths.csv: a length for every reach of the walker
# network, for the distance examples. The flow table carries no lengths, so
# these are made up, not measured: each reach gets 0.200 to 5.000 (read as
# km) from its id alone, ((id * 7919) mod 4801) / 1000 + 0.2, which keeps
# the file the same wherever it is made. Reaches are listed in the order
# they first appear in dflow.txt.
#
# usage: examples/walker/make-lengths.sh > examples/walker/lengths.csv
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
printf 'reach_id,length\n'
tr -d '\r' < "$here/dflow.txt" | awk -F, '
  NR > 1 {
    for (i = 1; i <= 2; ++i)
      if ($i != 0 && !($i in seen)) { seen[$i] = 1; printf "%s,%.3f\n", $i, ($i * 7919) % 4801 / 1000 + 0.2 }
  }'
