#!/usr/bin/env bash
# The program needs libkorvex.so.1, finds it through RUNPATH (never an RPATH, which would beat
# LD_LIBRARY_PATH), and uses another implementation that LD_LIBRARY_PATH puts first.
set -u
program=$1
alternate_dir=$2
fail() { echo "FAIL: $*"; exit 1; }

dynamic=$(readelf -d "$program") || fail "readelf failed"
grep -q 'NEEDED.*\[libkorvex\.so\.1\]' <<<"$dynamic" || fail "libkorvex.so.1 is not NEEDED"
grep -q '(RPATH)' <<<"$dynamic" && fail "an RPATH would override LD_LIBRARY_PATH"
nm -D --undefined-only "$program" | grep -q ' dlopen' && fail "the program must not dlopen"

resolved=$(LD_LIBRARY_PATH=$alternate_dir ldd "$program" | grep 'libkorvex\.so\.1')
[[ $resolved == *"$alternate_dir"/libkorvex.so.1* ]] || fail "the loader picked: $resolved"

# Start the program itself on the alternate library and end it once it has listed the boards.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
LD_LIBRARY_PATH=$alternate_dir "$program" 2>"$log" &
pid=$!
for _ in $(seq 200); do
  grep -q 'alternate libkorvex.so.1 lists its boards' "$log" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
grep -q 'alternate libkorvex.so.1 lists its boards' "$log" || fail "the program did not use it: $(cat "$log")"
echo "driver library binding: ok"
