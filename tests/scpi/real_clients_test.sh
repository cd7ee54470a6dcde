#!/usr/bin/env bash
# Real clients against the server on the fake instrument: the README's PyVISA session (Debian's python3
# with pyvisa-py) and lxi scpi over the raw socket; then SIGTERM ends the server with exit 0 and the
# settings sent are the ones the instrument got.
# Usage: real_clients_test.sh FAKE_SCPI_SERVER PYVISA_SESSION_PY
set -euo pipefail
server=$1
session=$2
python=/usr/bin/python3
if ! "$python" -c 'import pyvisa, pyvisa_py' 2>/dev/null || ! command -v lxi >/dev/null; then
  echo "SKIP: python3-pyvisa, python3-pyvisa-py or lxi-tools is not installed (scripts/install-deps.sh test)"
  exit 77
fi
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
"$server" >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 100); do
  grep -q '^listening on ' "$work/out" && break
  sleep 0.1
done
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/out")
[[ -n $port ]] || { echo "the server did not start"; cat "$work/err"; exit 1; }

echo "=== PyVISA"
"$python" "$session" "$port"

echo "=== lxi scpi"
lxi_scpi() { lxi scpi --raw --address 127.0.0.1 --port "$port" "$@"; }
identity=$(lxi_scpi '*IDN?')
echo "$identity"
[[ $identity == dacstream,* ]]
lxi_scpi 'SOUR3:FUNC TRI;FREQ 500;VOLT 0.2'
[[ $(lxi_scpi 'SOUR3:FUNC?;FREQ?') == 'TRI;500' ]]
[[ $(lxi_scpi 'SYST:ERR?') == '0,"No error"' ]]

echo "=== SIGTERM"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[[ $status -eq 0 ]] || { echo "exit status $status after SIGTERM"; exit 1; }
cat "$work/out"
expect() { grep -qF -- "$1" "$work/out" || { echo "the instrument never got: $1"; exit 1; }; }
expect "channel 1: SIN 1000 Hz amplitude 16384 offset 0 phase 0"
expect "channel 2: SQU 250 Hz amplitude 8192 offset 0 phase 0 duty 0.25"
expect "output 1 on"
expect "output 2 on"
expect "output 1 off"
expect "channel 3: TRI 500 Hz amplitude 3276.8"
grep -q 'opened' "$work/err" && grep -q 'closed: the client ended it' "$work/err"
echo "real clients: ok"
