#!/usr/bin/env bash
# dacstream-cli --play - as a shell pipes into it: a writer that pauses longer than the FIFO lasts gives
# input underruns, not a hang; a stop signal mid-play stops as a cosine stream does; a partial last frame
# is dropped with one line on stderr. In real time, with wide margins. Usage: play_pipe_test.sh DACSTREAM_CLI
set -uo pipefail
cli=$1
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
python=/usr/bin/python3
raw=(--play - --format s16 --channels 1 --frame-rate 8000 --json)

# A writer of 4000 frames, a pause of 4 s (the FIFO of 8192 words lasts about 1 s at 8000 words/s), then
# 4000 more.
"$python" -c '
import sys, time
frame = b"\x10\x00"
sys.stdout.buffer.write(frame * 4000); sys.stdout.buffer.flush()
time.sleep(4)
sys.stdout.buffer.write(frame * 4000); sys.stdout.buffer.flush()
' | timeout 60 "$cli" "${raw[@]}" >"$work/out" 2>"$work/err"
status=$?
[[ $status -eq 0 ]] || fail "a starved pipe: status $status, $(cat "$work/err")"
"$python" - "$work/out" <<'PY' || fail "a starved pipe: $(cat "$work/out")"
import json, sys
s = json.load(open(sys.argv[1]))
assert s["ended"] == "end of input", s
assert s["words_written"] == 8000, s
assert s["source"]["input_underruns"] >= 1 and s["source"]["input_words_missing"] > 0, s
assert s["source"]["path"] == "-" and s["source"]["frames"] == 8000, s
PY

# A stop signal mid-play, with the writer going on for ever.
mkfifo "$work/fifo"
cat /dev/zero >"$work/fifo" &
pids+=($!)
env --default-signal=INT,TERM,HUP "$cli" "${raw[@]}" <"$work/fifo" >"$work/out" 2>"$work/err" &
pid=$!
pids+=("$pid")
# The reader and the streaming thread run: the stream has started.
for _ in $(seq 300); do
  [[ $(ls "/proc/$pid/task" 2>/dev/null | wc -l) -ge 3 ]] && break
  sleep 0.1
done
sleep 1
kill -INT "$pid"
if ! timeout 30 tail --pid="$pid" -f /dev/null; then
  fail "the tool did not end within 30 s of SIGINT"
fi
wait "$pid"
status=$?
[[ $status -eq 0 ]] || fail "SIGINT mid-play: status $status, $(cat "$work/err")"
grep -q '"ended":"stop request"' "$work/out" || fail "SIGINT mid-play: $(cat "$work/out")"

# Three bytes: one frame, and one byte dropped.
printf '\x01\x02\x03' | timeout 60 "$cli" "${raw[@]}" >"$work/out" 2>"$work/err"
status=$?
[[ $status -eq 0 ]] || fail "a partial frame: status $status"
[[ $(cat "$work/err") == "dacstream-cli: the input ended inside a frame: its last 1 bytes, less than a frame, were dropped" ]] ||
  fail "a partial frame: $(cat "$work/err")"
grep -q '"words_written":1,' "$work/out" || fail "a partial frame: $(cat "$work/out")"

[[ $failures -eq 0 ]] && echo "all passed"
exit $((failures > 0))
