#!/usr/bin/env bash
# The window's wake-ups and CPU, idle and streaming at 125 kS/s, for each program given, in turn in one
# run: the UI thread's voluntary context switches per second (from /proc/<pid>/task/<tid>/status) and the
# process's CPU per second of the span (from /proc/<pid>/stat), each over SECONDS_PER_SPAN seconds.
# Usage: window_wakeups.sh NAME=DACSTREAM...   Prints one line per program and span.
source "$(dirname "$0")/../scripts/lib/x_session.sh"
span=${SECONDS_PER_SPAN:-5}
ticks=$(getconf CLK_TCK)

# Voluntary switches of the UI thread (whose id is the process's) and of the whole process, and the
# process's CPU ticks.
switches() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/task/$1/status"; }
all_switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n }'; }
cpu_ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }

# Prints: switches/s of the UI thread, of the process, CPU s per second.
measure() {
  local pid=$1 ui0 all0 cpu0 t0 ui1 all1 cpu1 t1
  ui0=$(switches "$pid") all0=$(all_switches "$pid") cpu0=$(cpu_ticks "$pid") t0=$EPOCHREALTIME
  sleep "$span"
  ui1=$(switches "$pid") all1=$(all_switches "$pid") cpu1=$(cpu_ticks "$pid") t1=$EPOCHREALTIME
  awk -v u="$((ui1 - ui0))" -v a="$((all1 - all0))" -v c="$((cpu1 - cpu0))" -v hz="$ticks" -v t0="$t0" -v t1="$t1" \
    'BEGIN { s = t1 - t0; printf "%8.1f %9.1f %10.4f", u / s, a / s, c / hz / s }'
}

start_x
# Qt's runtime folder, so that its warning stays out of the table.
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
printf '%-10s %-22s %8s %9s %10s\n' program span ui/s process/s cpu_s/s
for named in "$@"; do
  name=${named%%=*} program=${named#*=}
  QT_QPA_PLATFORM=xcb spawn "$program"
  pid=$last_pid
  window=$(await_window --pid "$pid" MainForm)
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  sleep 1  # the start's own work done
  printf '%-10s %-22s %s\n' "$name" "idle" "$(measure "$pid")"
  # The sample-rate slider to its end (125 kS/s), then Go, from the board list's focus.
  xdotool key --window "$window" Tab Tab End Tab Tab space
  sleep 1
  printf '%-10s %-22s %s\n' "$name" "streaming 125 kS/s" "$(measure "$pid")"
  xdotool key --window "$window" space
  sleep 1
  printf '%-10s %-22s %s\n' "$name" "idle after Stop" "$(measure "$pid")"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  forget "$pid"
done
