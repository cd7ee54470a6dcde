#!/usr/bin/env bash
# Takes the README's pictures of the window on the virtual board, under Xvfb with a window manager, and
# rewrites them in docs/: main-window.png (as it starts), main-window-debug.png (F1 shows the debug
# panel), debug-panel-floating.png (the panel dragged off the window), scope.png (F2's scope while
# streaming at the window's design values) and scope-2-samples.png (at 2 samples per wave, a 5 ms span).
# build/scope-slider-move.png shows the scope during a drag of the amplitude slider, to look at. Builds
# the program first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/picture_session.sh

start_x
spawn build/run/bin/dacstream
program=$last_pid
window=$(await_window --pid "$program" MainForm)
capture_still "$window" docs/main-window.png

xdotool windowactivate --sync "$window" key F1
capture_still "$window" docs/main-window-debug.png

# Press on the panel where no control is and drag it off to the right: the panel floats and the window
# manager carries on the move.
xdotool mousemove --window "$window" "${panel_grip[@]}" mousedown 1
for step in $(seq 1 15); do
  xdotool mousemove --window "$window" $((panel_grip[0] + 20 * step)) $((panel_grip[1] + 4 * step))
  sleep 0.05
done
xdotool mouseup 1
panel=$(await_window --pid "$program" Debug)
capture_still "$panel" docs/debug-panel-floating.png

wmctrl -c MainForm
wait "$program"
forget "$program"

# The scope, in a fresh run: F2, then Go from the main window by keys (the device list has the focus).
spawn build/run/bin/dacstream
program=$last_pid
window=$(await_window --pid "$program" MainForm)
xdotool windowactivate --sync "$window" key F2
scope=$(await_window --pid "$program" 'dacstream scope')
sleep 0.5
xdotool windowactivate --sync "$window" key Tab Tab Tab Tab space
# The scope in front of the main window, which the screen's width may make it overlap.
xdotool windowraise "$scope"
sleep 2
import -window "$scope" -frame docs/scope.png

# 2 samples per wave: the last slider (before Go, by Shift+Tab) to its start; then six notches of the
# wheel over the scope shorten the span to 5 ms.
xdotool windowactivate --sync "$window" key shift+Tab Home
xdotool mousemove --window "$scope" 300 200
for _ in $(seq 6); do
  xdotool click 4
  sleep 0.1
done
xdotool windowraise "$scope"
sleep 2
import -window "$scope" -frame docs/scope-2-samples.png

# Back to 256 samples per wave (2 + 15 pages of 16 + 14 steps) and the 500 ms span, then a drag of the
# amplitude slider from the middle to the right, with the scope raised while the button is held.
xdotool windowactivate --sync "$window" key Home
for _ in $(seq 15); do xdotool key Page_Up; done
for _ in $(seq 14); do xdotool key Right; done
xdotool mousemove --window "$scope" 300 200
for _ in $(seq 6); do
  xdotool click 5
  sleep 0.1
done
sleep 1
xdotool windowactivate --sync "$window"
xdotool mousemove --window "$window" 128 "$amplitude_y" mousedown 1
for step in $(seq 1 6); do
  xdotool mousemove --window "$window" $((128 + 15 * step)) "$amplitude_y"
  sleep 0.15
done
xdotool windowraise "$scope"
sleep 0.6
import -window "$scope" -frame build/scope-slider-move.png
xdotool mouseup 1

wmctrl -c MainForm
wait "$program"
forget "$program"
printf '%s\n' docs/main-window.png docs/main-window-debug.png docs/debug-panel-floating.png docs/scope.png \
  docs/scope-2-samples.png build/scope-slider-move.png
