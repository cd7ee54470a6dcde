#!/usr/bin/env bash
# Takes the README's pictures of the window on the virtual board, under Xvfb with a window manager, and
# rewrites them in docs/: main-window.png (as it starts), main-window-debug.png (F1 shows the debug
# panel) and debug-panel-floating.png (the panel dragged off the window). Builds the program first.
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
printf '%s\n' docs/main-window.png docs/main-window-debug.png docs/debug-panel-floating.png
