#!/usr/bin/env bash
# The scope under a real window manager, by real key presses: F2 shows a window titled "dacstream scope"
# beside the main window (whose title stays), F2 in the scope hides it and F2 in the main window brings it
# back; a stream with the scope open primes, refills and stops as without it; closing the main window
# mid-stream closes the scope and leaves the board as it always does.
# Usage: scope_window.sh DACSTREAM      (E2E_SCREENSHOTS=DIR keeps screenshots to look at)
dacstream=$1
source "$(dirname "$0")/x_session.sh"
start_x
start_program

scope=
find_scope() { scope=$(xdotool search --all --onlyvisible --pid "$program" --name '^dacstream scope$' 2>/dev/null | head -1); [[ -n $scope ]]; }
scope_gone() { ! find_scope; }
main_titled() { xdotool search --all --onlyvisible --pid "$program" --name '^MainForm$' >/dev/null 2>&1; }

# F2 with Ctrl held does nothing; F2 alone shows the scope. (--all: xdotool matches any one condition
# by default, and every window of the program has its pid.)
xdotool key ctrl+F2
sleep 0.3
scope_gone || fail "Ctrl+F2 showed the scope"
xdotool key F2
wait_for 20 find_scope || fail "F2 did not show a window titled 'dacstream scope'"
main_titled || fail "the main window lost its title MainForm"
[[ $scope != "$window" ]] || fail "the scope is not a window of its own"
screenshot 1-scope-empty

# Back in the main window: Go by keys streams as without the scope, at the window's design values.
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
wait_for 10 window_has_focus || fail "the main window did not get the focus back"
mark_log
xdotool key Tab Tab Tab Tab space
expect_log 'board=0 .*op=PIO_Out32 offset=0x08 value=4000 ' "Go did not stream at 10 kS/s with the scope open"
expect_log 'board=0 .*op=PIO_OUTS32 offset=0x50 value=8192 result=0 first=49152$' "no 50 % prime with the scope open"
# Refills follow the interrupt (below 2048 of 8192 words): at 10 kS/s the first comes after about 0.6 s.
refilled() { [[ $(grep -c -E 'op=PIO_OUTS32 offset=0x50 value=(6[0-9]{3}|7[0-9]{3}) result=0 ' "$board_log") -ge 2 ]]; }
wait_for 20 refilled || fail "no refills of the FIFO's free room with the scope open"
find_scope || fail "the scope went away when the stream began"
screenshot 2-scope-streaming

# F2 in the scope hides it; F2 in the main window shows it again, and the stream goes on.
xdotool windowactivate --sync "$scope" >/dev/null 2>&1 || true
scope_focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$scope" ]]; }
wait_for 10 scope_focused || fail "the scope did not get the focus"
xdotool key F2
wait_for 20 scope_gone || fail "F2 in the scope did not hide it"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
wait_for 10 window_has_focus || fail "the main window did not get the focus back"
xdotool key F2
wait_for 20 find_scope || fail "F2 in the main window did not show the scope again"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
wait_for 10 window_has_focus || fail "the main window did not get the focus back"

# Stop by keys: the clock stops as without the scope; no write failed.
mark_log
xdotool key space
expect_log 'board=0 .*op=PIO_Out32 offset=0x08 value=0 ' "Stop did not stop the clock with the scope open"
[[ $(log_count 'op=PIO_OUTS32 .* result=[1-9]') == 0 ]] || fail "a FIFO write failed with the scope open"
screenshot 3-scope-stopped

# Go again and close the main window mid-stream: the scope closes with it, the board is left as ever.
mark_log
xdotool key space
wait_for 20 log_since 'op=PIO_Out32 offset=0x08 value=4000 ' || fail "the second Go did not stream"
wmctrl -i -c "$window"
await_exit 10
((status == 0)) || fail "closing mid-stream with the scope open: exit status $status"
check_closed_mid_stream "closing mid-stream with the scope open"
echo "F2 showed and hid the scope; streamed and stopped with it open; closed mid-stream in $exit_ms ms"
