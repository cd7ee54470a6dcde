#!/usr/bin/env bash
# Started without a display and without a chosen platform, dacstream says so in one line, points to
# dacstream-cli and exits 1 (not Qt's abort); a chosen platform still starts the window.
# Usage: no_display_test.sh DACSTREAM
set -u
dacstream=$1
fail() { echo "FAIL: $*"; exit 1; }
err=$(mktemp)
trap 'rm -f "$err"' EXIT

# Unset and set to nothing are the same: no display.
for empty in unset empty; do
  if [[ $empty == unset ]]; then
    environment=(-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
  else
    environment=(DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM=)
  fi
  env "${environment[@]}" timeout 20 "$dacstream" 2>"$err" >/dev/null
  status=$?
  [[ $status -eq 1 ]] || fail "$empty: exit status $status, not 1: $(cat "$err")"
  expected='dacstream: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); dacstream-cli streams without one'
  [[ $(cat "$err") == "$expected" ]] || fail "$empty: stderr is '$(cat "$err")'"
done

# The offscreen platform needs no display: the window opens (and is ended here once it has).
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen timeout -s TERM 3 "$dacstream" 2>"$err"
status=$?
[[ $status -eq 124 ]] || fail "offscreen: the window did not stay open (status $status): $(cat "$err")"
echo "without a display: one line and status 1"
