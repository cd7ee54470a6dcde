#!/usr/bin/env bash
# Makes the README's picture of a real stream: starts dacstream on the virtual board under Xvfb with
# KORVEX_VIRTUAL_CAPTURE set, presses Go, lets it stream for a second, presses Stop, closes the window,
# and plots the capture: docs/capture.png. Builds the program first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/picture_session.sh

# The last divisor the board was given, from its access log: 0 while the clock stands.
board_log=$scratch/board.log
last_divisor() { grep 'op=PIO_Out32 offset=0x08 ' "$board_log" 2>/dev/null | tail -1 | sed 's/.* value=\([0-9]*\) .*/\1/'; }
clock_runs() { [[ $(last_divisor) -gt 0 ]]; }
clock_stands() { [[ $(last_divisor) == 0 ]]; }

start_x
KORVEX_VIRTUAL_CAPTURE=$scratch/stream.wav KORVEX_VIRTUAL_LOG=$board_log spawn build/run/bin/dacstream
program=$last_pid
window=$(await_window --pid "$program" MainForm)
xdotool windowactivate --sync "$window"
click_go_stop() { xdotool mousemove --window "$window" "${go_stop[@]}" click 1; }
click_go_stop
wait_for 20 clock_runs || { echo "Go did not start the stream" >&2; exit 1; }
sleep 1
click_go_stop
# Stop lets the FIFO drain before it stops the clock.
wait_for 20 clock_stands || { echo "Stop did not stop the clock" >&2; exit 1; }
wmctrl -c MainForm
wait "$program"
forget "$program"
scripts/plot-capture.sh "$scratch/stream.wav" docs/capture.png
