#!/usr/bin/env bash
# Takes the README's pictures of the window on the virtual board, under Xvfb with a window manager, and
# rewrites them in docs/: main-window.png (as it starts), main-window-debug.png (F1 shows the debug
# panel) and debug-panel-floating.png (the panel dragged off the window). Builds the program first.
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
printf '%s\n' docs/main-window.png docs/main-window-debug.png docs/debug-panel-floating.png
