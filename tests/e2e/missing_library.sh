#!/usr/bin/env bash
# Without libkorvex.so.1 the program must not start: it exits nonzero and the loader's message names the
# library. A copy of the program whose library path leads nowhere stands for a machine without the driver.
# Usage: missing_library.sh DACSTREAM
set -euo pipefail
dacstream=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

runpath=$(readelf -d "$dacstream" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[[ -n $runpath ]] || { echo "FAIL: $dacstream has no RUNPATH to redirect" >&2; exit 1; }
# The same number of bytes, all slashes: the root folder, which holds no libkorvex.so.1.
RUNPATH=$runpath perl -0777 -pe 's/\Q$ENV{RUNPATH}\E\0/("\/" x length $ENV{RUNPATH}) . "\0"/e' \
  "$dacstream" >"$scratch/dacstream"
chmod +x "$scratch/dacstream"
if ldconfig -p | grep -q 'libkorvex\.so\.1 '; then
  echo "SKIP: a libkorvex.so.1 is installed on this machine" >&2
  exit 77
fi

status=0
env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen timeout 20 "$scratch/dacstream" >"$scratch/out" 2>&1 || status=$?
((status != 0 && status != 124)) || { echo "FAIL: exit status $status" >&2; exit 1; }
grep -q 'libkorvex\.so\.1' "$scratch/out" || { echo "FAIL: the message does not name the library:" >&2; cat "$scratch/out" >&2; exit 1; }
echo "exit status $status: $(cat "$scratch/out")"
