#!/usr/bin/env bash
# KORVEX.dll exports the eight driver functions of board/korvex.h under their plain names (cdecl, no
# decoration), the virtual board's KVX_ control functions of korvex_virtual.h, the optional capture-state
# query of board/korvex_capture_state.h, and nothing else.
# Usage: check_exports.sh OBJDUMP KORVEX.dll SOURCE_DIR
set -euo pipefail
objdump=$1 dll=$2 source=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

headers=$("$objdump" -p "$dll") || fail "objdump failed on $dll"
grep -q '^Name .*KORVEX\.dll' <<<"$headers" || fail "the export table does not name KORVEX.dll"
# The name table: lines "[ordinal] name" after its heading, up to the blank line.
exported=$(awk '/\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && NF == 0 {on = 0} on {print $NF}' \
  <<<"$headers" | sort)
declared=$(grep -ohE 'KORVEX_CALL [A-Za-z0-9_]+\(' "$source/board/korvex.h" \
  "$source/board/korvex_capture_state.h" "$source/virtual_board/korvex_virtual.h" | sed 's/KORVEX_CALL //; s/($//' | sort)
[[ $(grep -c . <<<"$declared") -gt 8 ]] || fail "could not read the declared functions"
for name in BRD_GetHighestBoardIndex BRD_GetNameA PIO_In32 PIO_Out32 PIO_OUTS32 PIO_PollForIRQ \
  PIO_WaitForIRQ PIO_AbortIRQWait; do
  grep -qx "$name" <<<"$exported" || fail "$name is not exported under its plain name"
done
if [[ $exported != "$declared" ]]; then
  diff <(echo "$declared") <(echo "$exported") >&2 || true
  fail "the exports differ from the declared functions (< declared only, > exported only)"
fi
echo "KORVEX.dll exports $(grep -c . <<<"$exported") names, each as declared:"
echo "$exported" | paste -sd' '
