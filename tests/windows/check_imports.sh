#!/usr/bin/env bash
# A Windows program of the project imports KORVEX.dll by name (bound at load through the import library),
# takes from it only the eight driver functions of board/korvex.h, and needs no DLL beyond
# the system's: the C and C++ runtimes and winpthreads are linked in.
# Usage: check_imports.sh OBJDUMP PROGRAM.exe
set -euo pipefail
objdump=$1 program=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

headers=$("$objdump" -p "$program") || fail "objdump failed on $program"
dlls=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | sort -f)
echo "$(basename "$program") imports: $(paste -sd' ' <<<"$dlls")"
grep -qx 'KORVEX.dll' <<<"$dlls" || fail "KORVEX.dll is not imported by name"
# DLLs that every Windows installation has; msvcrt.dll is the system's C library that MinGW builds on.
system='^(KERNEL32|msvcrt|USER32|ADVAPI32|WS2_32|SHELL32|ole32|bcrypt|ntdll)\.dll$'
others=$(grep -vx 'KORVEX.dll' <<<"$dlls" | grep -viE "$system" || true)
[[ -z $others ]] || fail "needs DLLs beyond the system's: $others"
korvex=$(sed -n '/DLL Name: KORVEX.dll/,/^$/p' <<<"$headers" | awk 'NR > 2 && NF >= 3 {print $3}' | sort)
expected=$(printf '%s\n' BRD_GetHighestBoardIndex BRD_GetNameA PIO_AbortIRQWait PIO_In32 PIO_OUTS32 \
  PIO_Out32 PIO_PollForIRQ PIO_WaitForIRQ | sort)
[[ $korvex == "$expected" ]] || fail "takes from KORVEX.dll: $(paste -sd' ' <<<"$korvex")"
echo "$(basename "$program") takes the eight driver functions from KORVEX.dll: $(paste -sd' ' <<<"$korvex")"
