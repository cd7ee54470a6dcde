#!/usr/bin/env bash
# Makes the README's picture of a real stream: starts dacstream on the virtual board under Xvfb with
# KORVEX_VIRTUAL_CAPTURE set, presses Go, lets it stream for a second, presses Stop, closes the window,
# and plots the capture: docs/capture.png. Builds the program first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake --preset run >/dev/null
cmake --build --preset run >/dev/null

work=$(mktemp -d)
program='' openbox='' xvfb=''
trap 'kill $program $openbox $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT

# Xvfb picks a free display and writes its number to the pipe.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 800x600x24 >/dev/null 2>&1 &
xvfb=$!
read -r -t 20 -u "$displayfd" number || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$number
openbox >/dev/null 2>&1 &
openbox=$!
sleep 1

KORVEX_VIRTUAL_CAPTURE=$work/stream.wav build/run/bin/dacstream &
program=$!
for _ in $(seq 100); do
  window=$(xdotool search --name '^MainForm$' 2>/dev/null | head -1) && [[ -n $window ]] && break
  sleep 0.1
done
[[ -n ${window:-} ]] || { echo "the window did not appear" >&2; exit 1; }
sleep 1
# GoStopButton's centre in the client area: Panel1 begins below the device box and three sliders with
# their labels (38 + 6 * 24), the button's centre is at (128, 36) in it.
click_go_stop() { xdotool mousemove --window "$window" 128 218 click 1; }
click_go_stop
sleep 1
click_go_stop
sleep 2
wmctrl -c MainForm
wait "$program"
program=''
scripts/plot-capture.sh "$work/stream.wav" docs/capture.png
