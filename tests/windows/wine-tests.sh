#!/usr/bin/env bash
# Runs one Windows build of MarvotNavigate under wine, the way hosts use it,
# and checks what it writes byte for byte: against the Linux build of the same
# request (the two must agree to the byte) and, for a few cases, against
# expected files written out below, so that a fault common to both is caught
# too. Also checks the DLL's export and import tables.
#
# usage: wine-tests.sh ARCH WIN_BUILD_DIR LINUX_CLI WORK_DIR [OTHER_DLL]
#   ARCH        x86 or x64
#   OTHER_DLL   the DLL of the other bitness, to show that loading it fails
#               with error 193
# The caller sets WINEPREFIX and keeps a wineserver running. Prints one line
# per check, then "counts: PASSED FAILED SKIPPED"; exits 1 when a check
# failed.
set -u

arch=$1
win_build=$(cd "$2" && pwd)
linux_cli=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
work=$4
other_dll=${5:-}
repo=$(cd "$(dirname "$0")/../.." && pwd)

case "$arch" in
  x86) triple=i686-w64-mingw32 ;;
  x64) triple=x86_64-w64-mingw32 ;;
  *) echo "wine-tests: unknown arch $arch" >&2; exit 2 ;;
esac

passed=0
failed=0
skipped=0
pass() { passed=$((passed + 1)); echo "ok   $arch $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $arch $1: $2"; }
skip() { skipped=$((skipped + 1)); echo "SKIP $arch $1: $2"; }

# Unix path to the path wine shows programs (drive Z: is the root).
win_path() { printf 'Z:%s' "${1//\//\\}"; }

# ---- fixtures: flow tables on disk with CR LF line ends --------------------

# write_table DIR LINE...: DIR/v1_dflow.txt, one CR LF line per argument.
write_table() {
  local dir=$1
  shift
  printf '%s\r\n' "$@" > "$dir/v1_dflow.txt"
}

header=from_id,to_id,branch_level,flow_code

# 11 -> 12 -> 13 -> 14 on the main path.
fixture_chain() { write_table "$1" "$header" 11,12,0,709 12,13,0,709 13,14,0,709; }

# Tributaries joining the mainstem 11 -> 12 -> 13.
fixture_tributaries() {
  write_table "$1" "$header" 11,12,0,709 12,13,0,709 15,13,1,709 16,15,0,709 17,12,2,709
}

# A divergence at 11 that rejoins the mainstem at 13.
fixture_rejoin() {
  write_table "$1" "$header" 11,12,0,709 11,15,1,709 12,13,0,709 15,16,0,709 \
    16,13,0,709 13,14,0,709
}

# A closed cycle of main-path links: the walk budget ends the N03 walk.
fixture_cycle() { write_table "$1" "$header" 11,12,0,709 12,11,0,709; }

# A real basin with its own CR LF table.
fixture_walker() { cp "$repo/examples/walker/dflow.txt" "$1/v1_dflow.txt"; }

fixture_none() { :; }

fixture_header_only() { write_table "$1" "$header"; }

# A 0x1A byte ends the table where it stands: the link 13 -> 14 behind it is
# not loaded.
fixture_eof_byte() {
  printf '%s\r\n11,12,0,709\r\n12,13,0,709\r\n\x1a13,14,0,709\r\n' "$header" > "$1/v1_dflow.txt"
}

# The last line has no line feed and is loaded all the same.
fixture_unended_last() {
  printf '%s\r\n11,12,0,709\r\n12,13,0,709\r\n13,14,0,709' "$header" > "$1/v1_dflow.txt"
}

# A 5000-byte header and a link with a long fifth field: the reader must take
# each as one line (a reader that splits long lines would load the header's
# tail, or the long field's tail, as links).
fixture_long_lines() {
  local pad
  pad=$(printf '%05000d' 0)
  write_table "$1" "h${pad//0/,}" 11,12,0,709 "12,13,0,709,${pad//0/7}" 13,14,0,709
}

# Line feeds alone, without CR, load the same as CR LF.
fixture_lf_only() { printf '%s\n11,12,0,709\n12,13,0,709\n13,14,0,709\n' "$header" > "$1/v1_dflow.txt"; }

# ---- running ---------------------------------------------------------------

# Runs PROGRAM under wine in DIR and sets status and out.
wine_in() {
  local dir=$1 program=$2
  shift 2
  local out_file=$dir.stdout
  (cd "$dir" && wine "$program" "$@" >"$out_file" 2>"$dir.stderr")
  status=$?
  out=$(tr -d '\r' < "$out_file")
}

# The host's first line proves that it started; its last one what the call
# returned. When the library ended the process, the first line is all.
check_host_output() {
  local name=$1 prefix=$2 want=$3
  local first
  first=$(printf '%s\n' "$out" | head -n 1)
  if [ "$first" != "$prefix: started" ]; then
    fail "$name" "the host did not start (status $status): $(head -c 300 "$dir.stderr")"
    return 1
  fi
  if [ "$want" = 1 ]; then
    if [ "$(printf '%s\n' "$out" | wc -l)" -ne 1 ]; then
      fail "$name" "the process was to end inside the call, the host printed: $out"
      return 1
    fi
  elif [ "$(printf '%s\n' "$out" | tail -n 1)" != "$prefix: drainnavigation returned $want" ]; then
    fail "$name" "host output: $out"
    return 1
  fi
  return 0
}

# Compares two folders: the same file names, every file the same bytes.
same_tree() {
  local a=$1 b=$2
  local la lb f
  la=$(cd "$a" && find . -type f | sort)
  lb=$(cd "$b" && find . -type f | sort)
  if [ "$la" != "$lb" ]; then
    echo "files differ: [$la] against [$lb]"
    return 1
  fi
  for f in $la; do
    if ! cmp -s "$a/$f" "$b/$f"; then
      echo "$f differs: $(cmp "$a/$f" "$b/$f" 2>&1 | head -n 1)"
      return 1
    fi
  done
  return 0
}

# Every line that the library wrote ends in CR LF: no bare LF, no CR CR LF
# (a second translation), and the file ends with a line end.
check_crlf() {
  local file=$1
  [ -s "$file" ] || return 0
  if LC_ALL=C grep -q -v $'\r$' "$file"; then echo "$file has a line without CR LF"; return 1; fi
  if LC_ALL=C grep -q $'\r\r$' "$file"; then echo "$file has CR CR LF"; return 1; fi
  if [ "$(tail -c 1 "$file" | od -An -c | tr -d ' ')" != '\n' ]; then
    echo "$file does not end with a line end"; return 1
  fi
  return 0
}

# case_run NAME FIXTURE REQUEST WANT_STATUS [PROGRAM]
# Runs REQUEST through the Windows PROGRAM (the run-time loading host by
# default) and through the Linux program, each on its own copy of FIXTURE,
# and checks the status, the host's output, CR LF on disk, and that both
# left the same files with the same bytes. Leaves the Windows files in
# $work/NAME/win for literal checks.
case_run() {
  local name=$1 fixture=$2 request=$3 want=$4 program=${5:-host}
  dir=$work/$name/win
  local ref=$work/$name/linux
  rm -rf "$work/$name"
  mkdir -p "$dir" "$ref"
  "$fixture" "$dir"
  "$fixture" "$ref"

  local exe prefix
  case "$program" in
    host) exe=$win_build/marvot-host.exe; prefix=host ;;
    c-host) exe=$win_build/marvot-c-host.exe; prefix=c-host ;;
    cli) exe=$win_build/marvot-navigate.exe; prefix= ;;
  esac
  wine_in "$dir" "$exe" "$request"
  if [ "$status" -ne "$want" ]; then
    fail "$name" "exit status $status, expected $want; output: $out $(head -c 300 "$dir.stderr")"
    return 1
  fi
  if [ -n "$prefix" ] && ! check_host_output "$name" "$prefix" "$want"; then return 1; fi

  (cd "$ref" && "$linux_cli" "$request" >/dev/null 2>&1)
  local linux_status=$?
  if [ "$linux_status" -ne "$want" ]; then
    fail "$name" "the Linux reference exited $linux_status, expected $want"
    return 1
  fi
  local f why
  for f in "$dir"/*; do
    [ -f "$f" ] || continue
    case "$f" in *dflow.txt) continue ;; esac
    if ! why=$(check_crlf "$f"); then fail "$name" "$why"; return 1; fi
  done
  if ! why=$(same_tree "$dir" "$ref"); then
    fail "$name" "Windows and Linux differ: $why"
    return 1
  fi
  pass "$name"
  return 0
}

# expect_file NAME FILE PRINTF_TEXT: FILE holds exactly the text, in which
# every \n stands for CR LF on disk.
expect_file() {
  local name=$1 file=$2 text=$3
  local expected=$file.expected
  printf "${text//\\n/\\r\\n}" > "$expected"
  if cmp -s "$file" "$expected"; then
    pass "$name"
  else
    fail "$name" "$(basename "$file") is not as expected: $(cmp "$file" "$expected" 2>&1 | head -n 1)"
  fi
}

# ---- the export and import tables -----------------------------------------

dll=$win_build/MarvotNavigate.dll
objdump_tool=$triple-objdump
command -v "$objdump_tool" >/dev/null 2>&1 || objdump_tool=objdump

check_tables() {
  local table exports imports
  table=$("$objdump_tool" -p "$dll")
  exports=$(printf '%s\n' "$table" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' \
    | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p')
  # An export by ordinal alone has no name: count the address table too.
  local addresses
  addresses=$(printf '%s\n' "$table" | sed -n '/^Export Address Table/,/^$/p' | grep -c 'Export RVA')
  if [ "$exports" = drainnavigation ] && [ "$addresses" -eq 1 ]; then
    pass "exports drainnavigation alone, undecorated"
  else
    fail "exports drainnavigation alone, undecorated" "exports: [$exports], $addresses addresses"
  fi

  local program
  for program in MarvotNavigate.dll marvot-navigate.exe; do
    imports=$("$objdump_tool" -p "$win_build/$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort | tr '\n' ' ')
    if [ "$imports" = "KERNEL32.dll msvcrt.dll " ]; then
      pass "$program imports KERNEL32.dll and msvcrt.dll alone"
    else
      fail "$program imports KERNEL32.dll and msvcrt.dll alone" "imports: $imports"
    fi
  done

  if [ "$arch" = x86 ]; then
    # The export table cannot tell stdcall from cdecl: the code can. Every
    # return of the exported function must pop its one argument.
    local base rva address code rets
    base=$(printf '%s\n' "$table" | sed -n 's/^ImageBase[[:space:]]*//p')
    rva=$(printf '%s\n' "$table" | sed -n '/^Export Address Table/,/^$/s/.*+base\[ *1\] *\([0-9a-f]*\) Export RVA.*/\1/p' | head -n 1)
    address=$(printf '%x' $((0x$base + 0x$rva)))
    code=$("$objdump_tool" -d "$dll" | awk -v start="$address" '
      $1 == start && $2 ~ /^</ { inside = 1; next }
      inside && /^[0-9a-f]+ </ { exit }
      inside { print }')
    rets=$(printf '%s\n' "$code" | grep -E $'\tret' | sed 's/.*\t//' | sort -u | tr -s ' ' | tr '\n' ';')
    if [ -n "$code" ] && [ "$rets" = 'ret $0x4;' ]; then
      pass "drainnavigation is stdcall (ret \$0x4)"
    else
      fail "drainnavigation is stdcall (ret \$0x4)" "returns at 0x$address: [$rets]"
    fi
  fi
}

check_tables

# ---- byte-exact runs -------------------------------------------------------

# Each check code on a small network, through the run-time loading host.
case_run n01_chain fixture_chain 'N01`11`07`v1_`none`./' 0
case_run n02_chain fixture_chain 'N02`14`07`v1_`none`./' 0
case_run n03_chain fixture_chain 'N03`14`07`v1_`none`./' 0
case_run n04_chain fixture_chain 'N04`11`07`v1_`none`./' 0
case_run n03_tributaries fixture_tributaries 'N03`13`07`v1_`none`./' 0 \
  && expect_file n03_tributaries_results "$dir/v1_results.txt" '"com_id"\n13\n12\n11\n15\n16\n17\n'
case_run n04_rejoin fixture_rejoin 'N04`11`07`v1_`none`./' 0 \
  && expect_file n04_rejoin_results "$dir/v1_results.txt" '"com_id"\n11\n12\n13\n14\n15\n16\n'
case_run n03_cycle_budget fixture_cycle 'N03`11`07`v1_`none`./' 0 \
  && expect_file n03_cycle_budget_message "$dir/07.out" \
'Checks: N03\nReach: 11\nCU: 07\nData Path: none\nMessage File: ./07.out\nViewName: v1_\n\n\n'\
'Path: ./v1_, Output File: ./v1_results.txt\n'\
'\nReading FLOW file into structure array\nPath: ./v1_dflow.txt\n'\
'Successfully read 2 records from the DFLOW file\nSubscripts range from 0 to 1\n\n'\
'Read_all completed\nNAVIGATION ERROR\nNavigation completed\n'
# Every code in one call, in an order other than the walks', on a real basin;
# blanks in the request survive the command line.
case_run all_codes_walker fixture_walker 'N04 N03 N02 N01`5329293`07`v1_`a path`./' 0
case_run no_code_walker fixture_walker 'none`5329293`07`v1_`none`./' 0

# The flow table file as text: line ends, a 0x1A byte, long lines.
case_run eof_byte fixture_eof_byte 'N01`11`07`v1_`none`./' 0 \
  && expect_file eof_byte_results "$dir/v1_results.txt" '"com_id"\n11\n12\n13\n'
case_run unended_last_line fixture_unended_last 'N01`11`07`v1_`none`./' 0 \
  && expect_file unended_last_line_results "$dir/v1_results.txt" '"com_id"\n11\n12\n13\n14\n'
case_run long_lines fixture_long_lines 'N01`11`07`v1_`none`./' 0 \
  && expect_file long_lines_results "$dir/v1_results.txt" '"com_id"\n11\n12\n13\n14\n'
case_run lf_only fixture_lf_only 'N01`11`07`v1_`none`./' 0

# A flow table that is missing or holds no link ends the host process with
# status 1; the results file keeps its header alone.
case_run missing_table fixture_none 'N01`11`07`v1_`none`./' 1 \
  && expect_file missing_table_message "$dir/07.out" \
'Checks: N01\nReach: 11\nCU: 07\nData Path: none\nMessage File: ./07.out\nViewName: v1_\n\n\n'\
'Path: ./v1_, Output File: ./v1_results.txt\n'\
'\nReading FLOW file into structure array\nPath: ./v1_dflow.txt\n'\
'The input file ./v1_dflow.txt was not opened\nThe file dflow.txt was not opened.\n' \
  && expect_file missing_table_results "$dir/v1_results.txt" '"com_id"\n'
case_run header_only_table fixture_header_only 'N04`11`07`v1_`none`./' 1 \
  && expect_file header_only_results "$dir/v1_results.txt" '"com_id"\n'

# A request of fewer than six fields is refused before any file is written.
case_run short_request fixture_chain 'N01`11`07`v1_' 2

# Files that cannot be created: the message folder missing (3, no file), the
# results folder missing (4, the message file says why).
case_run no_message_folder fixture_chain 'N01`11`07`v1_`none`./absent/' 3
case_run no_results_folder fixture_chain 'N01`11`07`absent/v1_`none`./' 4

# The command-line program and the host linked through the import library
# behave as the run-time loading host does.
case_run cli_n01_chain fixture_chain 'N01`11`07`v1_`none`./' 0 cli
case_run cli_missing_table fixture_none 'N01`11`07`v1_`none`./' 1 cli
case_run c_host_n04_rejoin fixture_rejoin 'N04`11`07`v1_`none`./' 0 c-host
case_run c_host_missing_table fixture_none 'N02`11`07`v1_`none`./' 1 c-host

# A request as Windows hosts write it: backslash paths, the message folder
# last with its trailing separator, here a folder named like the CU (the
# data prefix is still the folder followed by the ViewName). No Linux run can
# share these paths, so the expected files are written out here in full.
windows_paths() {
  local name=windows_paths
  dir=$work/$name
  rm -rf "$dir"
  mkdir -p "$dir/07"
  fixture_chain "$dir/07"
  wine_in "$dir" "$win_build/marvot-host.exe" 'N01`11`07`v1_`C:\data\`.\07\'
  if [ "$status" -ne 0 ] || ! check_host_output "$name" host 0; then
    [ "$status" -ne 0 ] && fail "$name" "exit status $status, output: $out"
    return
  fi
  expect_file "$name message" "$dir/07/07.out" \
'Checks: N01\nReach: 11\nCU: 07\nData Path: C:\\data\\\nMessage File: .\\07\\07.out\nViewName: v1_\n\n\n'\
'Path: .\\07\\v1_, Output File: .\\07\\v1_results.txt\n'\
'\nReading FLOW file into structure array\nPath: .\\07\\v1_dflow.txt\n'\
'Successfully read 3 records from the DFLOW file\nSubscripts range from 0 to 2\n\n'\
'Read_all completed\nOutput ROID: 11\nOutput ROID: 12\nOutput ROID: 13\nOutput ROID: 14\n'\
'Navigation completed\n'
  expect_file "$name results" "$dir/07/v1_results.txt" '"com_id"\n11\n12\n13\n14\n'
}
windows_paths

# ---- the host's own failures exit with 90 or more --------------------------

host_failure() {
  local name=$1 want=$2 text=$3
  shift 3
  dir=$work/$name
  rm -rf "$dir"
  mkdir -p "$dir"
  wine_in "$dir" "$win_build/marvot-host.exe" "$@"
  if [ "$status" -eq "$want" ] && printf '%s\n' "$out" | head -n 1 | grep -qx 'host: started' \
      && printf '%s\n' "$out" | grep -q "$text"; then
    pass "$name"
  else
    fail "$name" "exit status $status (expected $want), output: $out"
  fi
}
host_failure host_no_dll 91 'error 126' 'N01`11`07`v1_`none`./' 'no_such_library.dll'
host_failure host_no_export 92 'GetProcAddress drainnavigation failed' \
  'N01`11`07`v1_`none`./' 'KERNEL32.dll'
if [ -n "$other_dll" ]; then
  # A DLL of the other bitness cannot be loaded: Windows says error 193.
  host_failure host_wrong_bitness 91 'error 193' 'N01`11`07`v1_`none`./' "$(win_path "$other_dll")"
fi

# ---- marvot.dll: its exports, its imports, and a C program using it -------

program_library() {
  local table exports want
  table=$("$objdump_tool" -p "$win_build/marvot.dll")
  exports=$(printf '%s\n' "$table" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' \
    | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
  want=$(sed -n 's/^    \(marvot_[a-z_]*\)$/\1/p' "$repo/src/api/marvot.def" | sort | tr '\n' ' ')
  if [ -n "$want" ] && [ "$exports" = "$want" ]; then
    pass "marvot.dll exports the marvot_ functions alone, undecorated"
  else
    fail "marvot.dll exports the marvot_ functions alone" "exports: [$exports], want [$want]"
  fi
  local imports
  imports=$(printf '%s\n' "$table" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort | tr '\n' ' ')
  if [ "$imports" = "KERNEL32.dll msvcrt.dll " ]; then
    pass "marvot.dll imports KERNEL32.dll and msvcrt.dll alone"
  else
    fail "marvot.dll imports KERNEL32.dll and msvcrt.dll alone" "imports: $imports"
  fi

  # The program's output is the Linux program's, line for line.
  dir=$work/program_host
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$win_build/marvot.dll" "$dir/"
  wine_in "$dir" "$win_build/marvot-program-host.exe" \
    "$(win_path "$repo/examples/walker/dflow.txt")" 5329303
  if [ "$status" -eq 0 ] && [ "$out" = "$(cat "$repo/tests/api/program_host.expected")" ]; then
    pass "C program on marvot.dll: the walks and bad input as on Linux"
  else
    fail "C program on marvot.dll" "exit status $status: $(printf '%s\n' "$out" | head -n 5 | tr '\n' ' ') $(head -c 300 "$dir.stderr")"
  fi
}
program_library

# ---- the platform layer's own tests, built for Windows ---------------------

platform_tests() {
  local name="platform layer tests (tests/platform_test.cpp)"
  local exe=$win_build/marvot-platform-tests.exe
  if [ ! -f "$exe" ]; then
    fail "$name" "marvot-platform-tests.exe was not built (are GoogleTest's sources in /usr/src/googletest?)"
    return
  fi
  dir=$work/platform_tests
  rm -rf "$dir"
  mkdir -p "$dir"
  wine_in "$dir" "$exe"
  local ran
  ran=$(printf '%s\n' "$out" | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests*\.$/\1/p')
  if [ "$status" -eq 0 ] && [ -n "$ran" ] && [ "$ran" -gt 0 ]; then
    pass "$name: $ran passed"
  else
    fail "$name" "exit status $status; $(printf '%s\n' "$out" | grep -E 'FAILED|Failure' | head -n 5 | tr '\n' ' ')"
  fi
}
platform_tests

echo "counts: $passed $failed $skipped"
[ "$failed" -eq 0 ]
