#!/usr/bin/env bash
# Takes the README's pictures of the window on the virtual board, under Xvfb with a window manager, and
# rewrites them in docs/: main-window.png (as it starts), main-window-debug.png (F1 shows the debug
# panel), debug-panel-floating.png (the panel dragged off the window), scope.png (F2's scope while
# streaming at the window's design values) and scope-2-samples.png (at 2 samples per wave, a 5 ms span).
# build/scope-slider-move.png shows the scope during a drag of the amplitude slider, to look at. Builds
# the program first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake --preset run >/dev/null
cmake --build --preset run >/dev/null

work=$(mktemp -d)
program='' openbox='' xvfb=''
trap 'kill $program $openbox $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT

# Xvfb picks a free display and writes its number to the descriptor it is given.
Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  sleep 0.1
done
[[ -s $work/display ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")

openbox >/dev/null 2>&1 &
openbox=$!
sleep 1

# Waits for the window with that exact title and prints its id.
await_window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1) && [[ -n $id ]] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "the window \"$1\" did not appear" >&2
  return 1
}

build/run/bin/dacstream &
program=$!
window=$(await_window MainForm)
sleep 1
import -window "$window" -frame docs/main-window.png

xdotool windowactivate --sync "$window" key F1
sleep 0.5
import -window "$window" -frame docs/main-window-debug.png

# Press on the panel beside its title, where no control is (the panel sits at 40, 88 in the window),
# and drag it off to the right: the panel floats and the window manager carries on the move.
xdotool mousemove --window "$window" 140 92 mousedown 1
for step in $(seq 1 15); do
  xdotool mousemove --window "$window" $((140 + 20 * step)) $((92 + 4 * step))
  sleep 0.05
done
xdotool mouseup 1
panel=$(await_window Debug)
sleep 0.5
import -window "$panel" -frame docs/debug-panel-floating.png

wmctrl -c MainForm
wait "$program"
program=''

# The scope, in a fresh run: F2, then Go from the main window by keys (the device list has the focus).
build/run/bin/dacstream &
program=$!
window=$(await_window MainForm)
xdotool windowactivate --sync "$window" key F2
scope=$(await_window 'dacstream scope')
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
xdotool mousemove --window "$window" 128 70 mousedown 1
for step in $(seq 1 6); do
  xdotool mousemove --window "$window" $((128 + 15 * step)) 70
  sleep 0.15
done
xdotool windowraise "$scope"
sleep 0.6
import -window "$scope" -frame build/scope-slider-move.png
xdotool mouseup 1

wmctrl -c MainForm
wait "$program"
program=''
printf '%s\n' docs/main-window.png docs/main-window-debug.png docs/debug-panel-floating.png docs/scope.png \
  docs/scope-2-samples.png build/scope-slider-move.png
