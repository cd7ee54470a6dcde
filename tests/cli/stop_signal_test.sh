#!/usr/bin/env bash
# A stop signal mid-stream ends dacstream-cli the normal way within the drain bound, with status 0; a
# second one cuts the drain short. In real time, with wide margins. Usage: stop_signal_test.sh DACSTREAM_CLI
set -uo pipefail
cli=$1
work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# start ARGS...: starts the tool in the background through launcher, which puts the stop signals at their
# defaults (a script's background job would have SIGINT ignored), and waits until its streaming thread
# runs, so that the signals are blocked in every thread; at most 30 s.
launcher=(env --default-signal=INT,TERM,HUP)
start() {
  "${launcher[@]}" "$cli" "$@" >"$work/out" 2>"$work/err" &
  pid=$!
  for _ in $(seq 300); do
    [[ $(ls "/proc/$pid/task" 2>/dev/null | wc -l) -ge 2 ]] && return 0
    sleep 0.1
  done
  fail "the stream of $* never started"
  return 1
}

# finish SINCE: waits for the tool to end, at most 30 s; sets status and took, the nanoseconds since SINCE.
finish() {
  if ! timeout 30 tail --pid="$pid" -f /dev/null; then
    kill -KILL "$pid"
    fail "the tool did not end within 30 s of the signal"
  fi
  took=$(($(date +%s%N) - $1))
  wait "$pid"
  status=$?
  pid=
}

for signal in INT TERM HUP; do
  start --rate 125000 --json || continue
  sleep 0.3
  since=$(date +%s%N)
  kill -"$signal" "$pid"
  finish "$since"
  [[ $status == 0 ]] || fail "SIG$signal: status $status; stderr: $(cat "$work/err")"
  # The drain takes at most one second; two more allow for a loaded machine.
  ((took < 3000000000)) || fail "SIG$signal: took $((took / 1000000)) ms to end"
  grep -q '"worker_result":995[,}]' "$work/out" || fail "SIG$signal: summary $(cat "$work/out")"
done

# At one word a second the FIFO never drains within the bound: the second signal cuts the wait.
if start --rate 1; then
  kill -INT "$pid"
  sleep 0.2
  kill -TERM "$pid"
  finish "$(date +%s%N)"
  [[ $status == 0 ]] || fail "two signals: status $status"
  grep -q 'drain cut short' "$work/err" || fail "two signals: stderr $(cat "$work/err")"
  grep -q '^worker result: 995' "$work/out" || fail "two signals: summary $(cat "$work/out")"
fi

# Started with SIGHUP ignored (nohup), the tool keeps it ignored and streams on.
launcher=(env --default-signal=INT,TERM nohup)
if start --rate 125000; then
  kill -HUP "$pid"
  sleep 0.5
  kill -0 "$pid" 2>/dev/null || fail "an ignored SIGHUP stopped the stream"
  kill -TERM "$pid"
  finish "$(date +%s%N)"
  [[ $status == 0 ]] || fail "SIGTERM after an ignored SIGHUP: status $status"
fi

[[ $failures -eq 0 ]] && echo "every stop signal ended the stream the normal way"
exit $((failures > 0))
