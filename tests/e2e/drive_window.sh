#!/usr/bin/env bash
# The program as a user drives it, with real X key and mouse events only: the board list, the sliders by
# keys and by a drag, Go and Stop, F1 and each debug-panel button, "Write ×" with bad text, the floating
# panel, and closing mid-stream. The results are read from the board's access log and the window list.
# Usage: drive_window.sh DACSTREAM      (E2E_SCREENSHOTS=DIR keeps screenshots to look at)
dacstream=$1
source "$(dirname "$0")/x_session.sh"
start_x
start_program

# The controls' client-area points (go_stop, write_n, ...) come from scripts/lib/window_points.sh.

# The board list has the focus: the second board, then Go by keys.
screenshot 1-started
mark_log
xdotool key Down Tab Tab Tab Tab space
expect_log 'board=1 .*op=PIO_Out32 offset=0x08 value=4000 ' "Go did not stream on the second board at 10 kS/s"
expect_log 'board=1 .*op=PIO_OUTS32 offset=0x50 value=8192 result=0 first=49152$' "no 50 % prime"
screenshot 2-streaming
# The sample-rate slider while streaming, by keys: the board's rate follows at once.
xdotool key shift+Tab shift+Tab Right
expect_log 'board=1 .*op=PIO_Out32 offset=0x08 value=3636 ' "the rate did not follow the slider to 11k"
# Stop, by keys, on the button again.
mark_log
xdotool key Tab Tab space
expect_log 'board=1 .*op=PIO_Out32 offset=0x08 value=0 ' "Stop did not stop the clock"

# The amplitude slider by keys (End: the largest), then by a drag to the far left (the smallest); each
# Go primes the FIFO from phase 0, so its first word is 32768 + the amplitude.
xdotool key shift+Tab shift+Tab shift+Tab End
mark_log
xdotool key Tab Tab Tab space
expect_log 'board=1 .*op=PIO_OUTS32 offset=0x50 value=8192 result=0 first=65535$' "End did not give the largest amplitude"
xdotool key space
expect_log 'board=1 .*op=PIO_Out32 offset=0x08 value=0 '
xdotool mousemove --window "$window" 250 "$amplitude_y" mousedown 1
for x in 200 150 100 50 0; do xdotool mousemove --window "$window" "$x" "$amplitude_y"; done
xdotool mouseup 1
mark_log
xdotool key Tab Tab Tab space
expect_log 'board=1 .*op=PIO_OUTS32 offset=0x50 value=8192 result=0 first=32769$' "the drag did not give the smallest amplitude"
xdotool key space
expect_log 'board=1 .*op=PIO_Out32 offset=0x08 value=0 '

# F1 shows the debug panel; each of its buttons reaches the board.
xdotool key F1
screenshot 3-debug-panel
mark_log
click "${write_n[@]}"
expect_log 'board=1 .*op=PIO_OUTS32 offset=0x50 value=252 result=0 ' "Write × wrote no 252 words"
click "${set_rate[@]}"
expect_log 'board=1 .*op=PIO_Out32 offset=0x08 value=3636 ' "Set Rate did not send the slider's rate"
click "${set_rate_1k[@]}"
expect_log 'board=1 .*op=PIO_Out32 offset=0x08 value=3636364 ' "Set Rate/1k did not send a thousandth"
click "${irq_on[@]}"
expect_log 'board=1 .*op=PIO_Out32 offset=0x40 value=512 ' "En did not switch the interrupt on"
click "${irq_off[@]}"
expect_log 'board=1 .*op=PIO_Out32 offset=0x40 value=0 ' "Dis did not switch the interrupt off"
click "${status_poll[@]}"
polls() { [[ $(log_count 'board=1 .*op=PIO_In32 offset=0x04 ') -ge $1 ]]; }
wait_for 20 polls 10 || fail "the status poll does not read the status"
screenshot 4-status-poll
click "${status_poll[@]}"
sleep 0.2
before=$(log_count 'op=PIO_In32 offset=0x04 ')
sleep 0.3
[[ $(log_count 'op=PIO_In32 offset=0x04 ') == "$before" ]] || fail "the status poll did not stop"

# "Write ×" with bad text: the error report, closed with Enter, and nothing written.
click "${write_n_edit[@]}"
xdotool key ctrl+a
xdotool type abc
mark_log
click "${write_n[@]}"
# The report is a modal box titled with the program's name, and takes the focus.
report() {
  box=$(xdotool getwindowfocus 2>/dev/null) && [[ $box != "$window" ]] && [[ $(xdotool getwindowname "$box") == dacstream ]]
}
wait_for 20 report || fail "no error report for 'abc'"
screenshot 5-error-report
xdotool key Return
box_gone() { ! xdotool getwindowname "$box" >/dev/null 2>&1; }
wait_for 20 box_gone || fail "Enter did not close the error report"
! log_since 'op=PIO_OUTS32' || fail "Write × with 'abc' wrote to the board"

# A drag on the panel floats it in a window of its own.
xdotool mousemove --window "$window" "${panel_grip[@]}" mousedown 1
for d in 10 20 40 60; do xdotool mousemove --window "$window" $((panel_grip[0] + d)) $((panel_grip[1] + d)); done
xdotool mouseup 1
# --all: the panel's own window, titled Debug; without it xdotool takes any one condition, and any window
# of the program has its pid.
floating() {
  panel=$(xdotool search --all --onlyvisible --pid "$program" --name '^Debug$' 2>/dev/null | head -1)
  [[ -n $panel && $panel != "$window" ]]
}
wait_for 20 floating || fail "the debug panel did not float"
screenshot 6-floating

# Go by a click, then close mid-stream through the window manager.
mark_log
click "${go_stop[@]}"
# Set Rate/1k's thousandth stays until the slider moves.
expect_log 'board=1 .*op=PIO_Out32 offset=0x08 value=3636364 ' "the click on Go did not stream"
wmctrl -i -c "$window"
await_exit 10
((status == 0)) || fail "closing mid-stream: exit status $status"
# (The one-second limit is close_mid_stream.sh's, in the build without sanitizers.)
check_closed_mid_stream "closing mid-stream"
echo "driven end to end; closed mid-stream in $exit_ms ms"
