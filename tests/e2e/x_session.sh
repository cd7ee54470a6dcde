# Sourced by the end-to-end tests: the X session of scripts/lib/x_session.sh (a private X server on a free
# display with openbox on it, a scratch folder, everything started killed on exit) and helpers to drive
# the program with real X events. E2E_KEEP=DIR keeps the scratch folder (the board's logs) there.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/x_session.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/window_points.sh"
on_exit+=('[[ -z ${E2E_KEEP:-} ]] || cp -r "$scratch" "$E2E_KEEP"')

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Starts the program with the board's log in $board_log; its window id in $window, its pid in $program.
start_program() {
  board_log=$scratch/board-$((++runs)).log
  QT_QPA_PLATFORM=xcb KORVEX_VIRTUAL_LOG=$board_log spawn "$dacstream"
  program=$last_pid
  window=$(await_window --pid "$program" MainForm) || fail "the window did not appear"
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  wait_for 10 window_has_focus || fail "the window did not get the focus"
}
runs=0

window_has_focus() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$window" ]]; }

# Waits for the program to end: its status in $status, the time from now in ms in $exit_ms.
await_exit() {
  local limit=$1 start=$EPOCHREALTIME
  wait_for "$limit" eval '! kill -0 "$program" 2>/dev/null' || fail "the program did not exit within ${limit} s"
  exit_ms=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%d", (b - a) * 1000 }')
  status=0
  wait "$program" || status=$?
  forget "$program"
}

# Lines of the board's log with that op (and more of the line), counted.
log_count() { grep -c -- "$1" "$board_log" || true; }

# The stream runs once the thread has written a divisor after the start's two FIFO clears.
stream_running() {
  awk '/op=PIO_Out32 offset=0x00 value=8 / { clears++ } clears >= 2 && /op=PIO_Out32 offset=0x08 value=[1-9]/ { found = 1 } END { exit !found }' "$board_log"
}

# After a close mid-stream: the thread's last accesses (interrupt off, poll) end the board's log but for
# aborts that released no one, the interrupt is off, and the clock is left running.
check_closed_mid_stream() {
  local what=$1 last after ending irq divisor
  last=$(grep -n -v 'op=PIO_AbortIRQWait' "$board_log" | tail -1 | cut -d: -f1)
  after=$(tail -n +$((last + 1)) "$board_log" | grep -v -c 'op=PIO_AbortIRQWait offset=0x00 value=0 result=0 ' || true)
  ((after == 0)) || fail "$what: after the thread's last access: $(tail -n +$((last + 1)) "$board_log" | head -3)"
  ending=$(grep -v 'op=PIO_AbortIRQWait' "$board_log" | tail -3 | awk '{ print $3, $4 }' | tr '\n' ';')
  [[ $ending == "op=PIO_In32 offset=0x40;op=PIO_Out32 offset=0x40;op=PIO_PollForIRQ offset=0x00;" ]] ||
    fail "$what: the log ends $ending"
  irq=$(grep -v 'op=PIO_AbortIRQWait' "$board_log" | tail -2 | head -1 | sed 's/.* value=\([0-9]*\) .*/\1/')
  (((irq & 512) == 0)) || fail "$what: the interrupt was left on ($irq)"
  divisor=$(grep 'op=PIO_Out32 offset=0x08 ' "$board_log" | tail -1 | sed 's/.* value=\([0-9]*\) .*/\1/')
  ((divisor != 0)) || fail "$what: the clock was stopped"
}

# Marks the log's end, so that log_since finds only what came after it.
mark_log() { mark=$(wc -l <"$board_log"); }
log_since() { tail -n +$((mark + 1)) "$board_log" | grep -q -- "$1"; }
# Waits until a line matching the pattern comes after the mark.
expect_log() {
  local why=${2:-"no $1 in the board's log"}
  wait_for 20 log_since "$1" || fail "$why"
}

# A click at a point of the window's client area.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

# Saves a screenshot of the window in $E2E_SCREENSHOTS, if set, to look at.
screenshot() { [[ -z ${E2E_SCREENSHOTS:-} ]] || import -window root "$E2E_SCREENSHOTS/$1.png"; }
