#!/usr/bin/env bash
# dacstream-scpi on the virtual board with 8 clients polling it at 100 Hz each while it streams.
# Usage: polling_clients_test.sh DACSTREAM_SCPI POLLING_CLIENTS_PY
set -euo pipefail
work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
"$1" --listen 127.0.0.1:0 >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 100); do
  grep -q ' on 127\.0\.0\.1:' "$work/out" && break
  sleep 0.1
done
port=$(sed -n 's/^board 0 (.*) on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/out")
[[ -n $port ]] || { echo "the server did not start"; cat "$work/err"; exit 1; }
/usr/bin/python3 "$2" "$port" 5
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[[ $status -eq 0 ]] || { echo "exit status $status after SIGTERM"; exit 1; }
