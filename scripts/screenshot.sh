#!/usr/bin/env bash
# Takes the README's screenshot of the window on the virtual board, under Xvfb with a window manager:
# docs/main-window.png. Builds the program first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake --preset run >/dev/null
cmake --build --preset run >/dev/null

display=:97
Xvfb "$display" -screen 0 800x600x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $program $openbox $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
sleep 1
openbox >/dev/null 2>&1 &
openbox=$!
sleep 1
build/run/bin/dacstream &
program=$!
for _ in $(seq 100); do
  window=$(xdotool search --name '^MainForm$' 2>/dev/null | head -1) && [[ -n $window ]] && break
  sleep 0.1
done
[[ -n ${window:-} ]] || { echo "the window did not appear" >&2; exit 1; }
sleep 1
import -window "$window" -frame docs/main-window.png
wmctrl -c MainForm
wait "$program"
echo "docs/main-window.png"
