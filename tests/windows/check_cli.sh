#!/usr/bin/env bash
# dacstream-cli.exe on the virtual KORVEX.dll, under wine: its board list, and a 2-second stream that ends
# as a stop on request does, with no failed write. Usage: check_cli.sh WINE_RUN PREFIX CLI
# Exits 77 (skipped) where wine-run.sh cannot run the program here.
set -uo pipefail
wine_run=$1 prefix=$2 cli=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

run() {  # run STATUS ARGUMENT...: stdout to $work/out without the console's CRs
  local want=$1
  shift
  timeout -s KILL 300 "$wine_run" "$prefix" "$cli" "$@" >"$work/raw" 2>"$work/err"
  local got=$?
  [[ $got == 77 ]] && { cat "$work/err" >&2; exit 77; }
  tr -d '\r' <"$work/raw" >"$work/out"
  [[ $got == "$want" ]] || fail "dacstream-cli $* exited $got, not $want; stderr: $(cat "$work/err")"
}

run 0 --list
diff <(printf '[0] Virtual DAC 0\n[1] Virtual DAC 1\n') "$work/out" || fail "--list lists other boards"

run 0 --seconds 2 --rate 10000 --json
summary=$(cat "$work/out")
echo "dacstream-cli.exe --seconds 2 --rate 10000 --json: $summary"
field() { sed -n "s/.*\"$1\":\([^,}]*\).*/\1/p" <<<"$summary"; }
[[ $(field worker_result) == 995 ]] || fail "the worker did not end as a stop on request does"
[[ $(field write_error_count) == 0 ]] || fail "FIFO writes failed"
[[ $(field words_written) -gt 0 ]] || fail "no word was written"
awk -v s="$(field seconds)" 'BEGIN { exit !(s >= 2) }' || fail "the stream ran less than 2 s"

# Raw samples through a pipe into stdin, read in binary mode: bytes that a text mode would turn (CR LF, ^Z).
/usr/bin/python3 -c 'import sys; sys.stdout.buffer.write(b"\x0d\x0a\x1a\x00" * 8000)' |
  run 0 --play - --format s16 --channels 2 --frame-rate 8000 --json
summary=$(cat "$work/out")
echo "dacstream-cli.exe --play - --format s16 --channels 2 --frame-rate 8000 --json: $summary"
[[ $(field words_written) == 16000 ]] || fail "stdin did not come through whole"
grep -q '"ended":"end of input"' <<<"$summary" || fail "the played stdin did not end at its end"
run 0 --help
grep -q "reads no sound" "$work/out" || fail "--help does not say that this build reads no sound files"
echo "dacstream-cli.exe: board list, 2-second stream and stdin played as expected"
