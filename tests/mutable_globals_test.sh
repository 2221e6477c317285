#!/usr/bin/env bash
# The library keeps no state of its own between calls or across threads:
# every object in writable static storage (.data, .bss and their thread
# kinds, common symbols) that the library's objects define must be on the
# allow-list, each there with its reason.
#
# usage: tests/mutable_globals_test.sh ALLOW_LIST OBJECT_OR_ARCHIVE...
set -euo pipefail
allowed=$1
shift

found=$(
  for file in "$@"; do
    objdump -t -C "$file"
  done | awk '
    # "name.o:     file format ..." starts the symbols of one object.
    / file format / { object = $1; sub(/:$/, "", object); next }
    # "value flags section<TAB>size name", the flags seven columns wide.
    {
      if (split($0, parts, "\t") != 2) next
      value_end = index(parts[1], " ")
      if (value_end == 0 || substr(parts[1], 1, value_end - 1) !~ /^[0-9a-f]+$/) next
      flags = substr(parts[1], value_end + 1, 7)
      if (flags !~ /O/) next
      section = substr(parts[1], value_end + 9)
      writable = section ~ /^\.(data|bss|tdata|tbss)(\.|$)/ || section == "*COM*"
      if (!writable || section ~ /^\.data\.rel\.ro/) next
      rest = substr(parts[2], index(parts[2], " ") + 1)
      sub(/^ +/, "", rest)
      sub(/^\.hidden /, "", rest)
      # The compiler'"'"'s pointers to the exception personality and type
      # information: set once by the loader, never written by our code.
      if (rest ~ /^DW\.ref\./) next
      # AddressSanitizer'"'"'s one-definition markers beside each global of
      # external linkage: the sanitizer'"'"'s, written by nothing of ours.
      if (rest ~ /^__odr_asan\./) next
      print object " " rest
    }' | sort -u
)

status=0
while IFS= read -r symbol; do
  [ -n "$symbol" ] || continue
  if ! grep -qxF -- "$symbol" <(grep -v '^#' "$allowed" | sed '/^$/d'); then
    echo "mutable global not on the allow-list: $symbol" >&2
    status=1
  fi
done <<< "$found"
# An entry that nothing defines any more is dropped from the list, so that
# the list says what is there.
while IFS= read -r entry; do
  if ! grep -qxF -- "$entry" <<< "$found"; then
    echo "allow-list entry no object defines: $entry" >&2
    status=1
  fi
done < <(grep -v '^#' "$allowed" | sed '/^$/d')
[ "$status" -eq 0 ] && echo "mutable globals: only the allowed ones"
exit "$status"
