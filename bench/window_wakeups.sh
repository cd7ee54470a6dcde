#!/usr/bin/env bash
# The window's wake-ups and CPU, idle and streaming at 125 kS/s, for each program given: the UI thread's
# voluntary context switches per second (from /proc/<pid>/task/<tid>/status), the process's and the UI
# thread's CPU per second of the span (from each thread's schedstat, in nanoseconds), each over
# SECONDS_PER_SPAN seconds, with the machine's 1-minute load average at the span's end. The programs run
# in turn, WAKEUP_ROUNDS rounds of them, so that a change of load meets each; then the medians of the
# rounds and each program's ratio to the first one named (the reference, e.g. a plain peer).
# Usage: window_wakeups.sh NAME=PROGRAM...   Prints one line per program, round and span, then the summary.
source "$(dirname "$0")/../scripts/lib/x_session.sh"
span=${SECONDS_PER_SPAN:-5}
rounds=${WAKEUP_ROUNDS:-3}

# Voluntary switches of the UI thread (whose id is the process's) and of the whole process.
switches() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/task/$1/status"; }
all_switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n }'; }
# CPU nanoseconds of the process's threads and of the UI thread. Every thread of a measured span lives
# across it: the spans begin a second after the worker starts and end before Stop.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%d", n }'; }
ui_cpu_ns() { awk '{ print $1 }' "/proc/$1/task/$1/schedstat"; }

# Prints: switches/s of the UI thread, of the process, CPU s per second of the process, of the UI thread,
# and the load average.
measure() {
  local pid=$1 ui0 all0 cpu0 uicpu0 t0 ui1 all1 cpu1 uicpu1 t1
  ui0=$(switches "$pid") all0=$(all_switches "$pid") cpu0=$(cpu_ns "$pid") uicpu0=$(ui_cpu_ns "$pid")
  t0=$EPOCHREALTIME
  sleep "$span"
  ui1=$(switches "$pid") all1=$(all_switches "$pid") cpu1=$(cpu_ns "$pid") uicpu1=$(ui_cpu_ns "$pid")
  t1=$EPOCHREALTIME
  awk -v u="$((ui1 - ui0))" -v a="$((all1 - all0))" -v c="$((cpu1 - cpu0))" -v uc="$((uicpu1 - uicpu0))" \
    -v t0="$t0" -v t1="$t1" -v load="$(cut -d' ' -f1 /proc/loadavg)" \
    'BEGIN { s = t1 - t0; printf "%8.1f %9.1f %10.4f %10.4f %6.2f", u / s, a / s, c / 1e9 / s, uc / 1e9 / s, load }'
}

# One line of the table, kept for the summary as well.
row() {
  local name=$1 key=$2 label=$3 figures
  figures=$(measure "$pid")
  printf '%-10s %-5s %-20s %s\n' "$name" "$round" "$label" "$figures"
  echo "$name $key $figures" >>"$scratch/rows"
}

start_x
# Qt's runtime folder, so that its warning stays out of the table.
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
names=()
for named in "$@"; do names+=("${named%%=*}"); done
printf '%-10s %-5s %-20s %8s %9s %10s %10s %6s\n' program round span ui/s process/s cpu_s/s ui_cpu_s/s load
for ((round = 1; round <= rounds; round++)); do
  for named in "$@"; do
    name=${named%%=*} program=${named#*=}
    QT_QPA_PLATFORM=xcb spawn "$program"
    pid=$last_pid
    window=$(await_window --pid "$pid" MainForm)
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    sleep 1  # the start's own work done
    row "$name" idle "idle"
    # The sample-rate slider to its end (125 kS/s), then Go, from the board list's focus.
    xdotool key --window "$window" Tab Tab End Tab Tab space
    sleep 1
    row "$name" streaming "streaming 125 kS/s"
    xdotool key --window "$window" space
    sleep 1
    row "$name" stopped "idle after Stop"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    forget "$pid"
  done
done

echo
echo "Medians of $rounds rounds; ratios to ${names[0]} (streaming 125 kS/s)"
printf '%-10s %-10s %8s %9s %10s %10s %6s %10s %10s\n' program span ui/s process/s cpu_s/s ui_cpu_s/s load \
  cpu_ratio ui_cpu_ratio
awk -v reference="${names[0]}" -v order="${names[*]}" '
  function median(list,    v, n, i, j, t) {
    n = split(list, v, " ")
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  { for (f = 3; f <= 7; f++) values[$1, $2, f] = values[$1, $2, f] " " $f }
  END {
    n = split(order, programs, " ")
    split("idle streaming stopped", spans, " ")
    for (s = 1; s <= 3; s++) for (f = 3; f <= 7; f++) for (p = 1; p <= n; p++)
      m[programs[p], spans[s], f] = median(values[programs[p], spans[s], f])
    for (p = 1; p <= n; p++) {
      if (seen[programs[p]]++) continue
      for (s = 1; s <= 3; s++) {
        line = sprintf("%-10s %-10s %8.1f %9.1f %10.4f %10.4f %6.2f", programs[p], spans[s],
          m[programs[p], spans[s], 3], m[programs[p], spans[s], 4], m[programs[p], spans[s], 5],
          m[programs[p], spans[s], 6], m[programs[p], spans[s], 7])
        if (spans[s] == "streaming" && m[reference, "streaming", 5] > 0)
          line = line sprintf(" %10.2f %10.2f", m[programs[p], "streaming", 5] / m[reference, "streaming", 5],
            m[programs[p], "streaming", 6] / m[reference, "streaming", 6])
        print line
      }
    }
  }' "$scratch/rows"
