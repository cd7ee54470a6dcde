#!/usr/bin/env bash
# Closes the program through the window manager while it streams, again and again, each time as a new
# process: Go by a real key press, then wmctrl -c. Each run must exit with status 0 within a second, its
# thread's last accesses (interrupt off, poll) end the board's log but for aborts that released no one,
# and the clock is left running.
# Usage: close_mid_stream.sh DACSTREAM [RUNS]
dacstream=$1
total=${2:-100}
source "$(dirname "$0")/x_session.sh"
start_x

longest=0
for ((run = 1; run <= total; run++)); do
  start_program
  xdotool key --clearmodifiers Tab Tab Tab Tab space
  wait_for 20 stream_running || fail "run $run: Go did not start the stream"
  wmctrl -i -c "$window"
  await_exit 10
  ((status == 0)) || fail "run $run: exit status $status"
  ((exit_ms <= 1000)) || fail "run $run: took $exit_ms ms to exit"
  ((exit_ms > longest)) && longest=$exit_ms
  check_closed_mid_stream "run $run"
done
echo "$total closes mid-stream, each exited with 0; longest exit $longest ms"
