#!/usr/bin/env bash
# dacstream-scpi on the virtual board with real clients: the README's PyVISA session and its lxi scpi
# session, each a stream whose captured words equal the generator's definition for the settings sent;
# then SIGTERM with a stream on stops the clock by the stop sequence (the access log) and exits 0.
# Usage: real_server_test.sh DACSTREAM_SCPI README_PYVISA_SESSION_PY GENERATED_CAPTURE_CHECK
set -euo pipefail
server=$1
session=$2
check=$3
python=/usr/bin/python3
if ! "$python" -c 'import pyvisa, pyvisa_py' 2>/dev/null || ! command -v lxi >/dev/null; then
  echo "SKIP: python3-pyvisa, python3-pyvisa-py or lxi-tools is not installed (scripts/install-deps.sh test)"
  exit 77
fi
work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; echo "--- stderr:"; cat "$work/err"; exit 1; }
KORVEX_VIRTUAL_LOG=$work/access.log KORVEX_VIRTUAL_CAPTURE=$work/capture.wav \
  "$server" --listen 127.0.0.1:0 >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 100); do
  grep -q ' on 127\.0\.0\.1:' "$work/out" && break
  sleep 0.1
done
port=$(sed -n 's/^board 0 (.*) on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/out")
[[ -n $port ]] || fail "the server did not start"

# The summary's figures that the check needs.
field() { "$python" -c 'import json, sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$1" "$2"; }
sine="sine:1000:16384:0:0.5"
square="square:250:8192:0:0.5"
held="sine:1000:0:0:0.5"

echo "=== PyVISA"
"$python" "$session" "$port" >"$work/pyvisa" || fail "the PyVISA session failed"
cat "$work/pyvisa"
[[ $(sed -n 1p "$work/pyvisa") == "dacstream,Virtual DAC 0,0,"* ]] || fail "*IDN? answered $(sed -n 1p "$work/pyvisa")"
[[ $(sed -n 2p "$work/pyvisa") == '0,"No error"' ]] || fail "SYST:ERR? answered $(sed -n 2p "$work/pyvisa")"
summary=$(sed -n 4p "$work/pyvisa")
"$check" "$work/capture.wav" "$(field "$summary" words_written)" 40000000 "$(field "$summary" divisor)" \
  "$sine" "$square" "$held" "$held" || fail "the PyVISA session's stream is not the generator's"

echo "=== lxi scpi"
lxi_scpi() { lxi scpi --raw --address 127.0.0.1 --port "$port" "$@"; }
[[ $(lxi_scpi '*IDN?') == dacstream,* ]] || fail "lxi: *IDN?"
lxi_scpi 'SOUR1:FUNC SIN;FREQ 1 KHZ;VOLT 1.0'
lxi_scpi 'SOUR2:FUNC SQU;FREQ 250;VOLT 0.5'
lxi_scpi 'OUTP1 ON;:OUTP2 ON'
sleep 0.5
[[ $(lxi_scpi 'SYST:ERR?') == '0,"No error"' ]] || fail "lxi: SYST:ERR?"
margin=$(lxi_scpi 'FETC:MARG?')
[[ $margin =~ ^[0-9]+,[0-9.e+-]+$ ]] || fail "lxi: FETC:MARG? answered $margin"
lxi_scpi 'OUTP1 OFF;:OUTP2 OFF'
summary=$(lxi_scpi 'SYST:SUMM?')
"$check" "$work/capture-1.wav" "$(field "$summary" words_written)" 40000000 "$(field "$summary" divisor)" \
  "$sine" "$square" "$held" "$held" "$work/capture.wav" || fail "the lxi session's stream is not the generator's"

echo "=== SIGTERM with a stream on"
lxi_scpi 'OUTP1 ON;*OPC?' >/dev/null
starts=$(grep -c 'op=PIO_Out32 offset=0x08 value=[1-9]' "$work/access.log")
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[[ $status -eq 0 ]] || fail "exit status $status after SIGTERM"
[[ $starts -eq 3 ]] || fail "$starts clock starts in the access log, not 3"
last=$(grep 'op=PIO_Out32 offset=0x08 ' "$work/access.log" | tail -1)
[[ $last == *" value=0 "* ]] || fail "the last divisor write is not the clock's stop: $last"
grep -q 'closed: the client ended it' "$work/err" || fail "no connection's close was logged"
echo "dacstream-scpi with real clients: ok"
