#!/usr/bin/env bash
# The highest clean rate beside the machine's wake-up limit: for FIFOs of 8192 and 1024 words (almost-empty
# level a quarter) at a 40 MHz base clock, each source (the cosine, four generated sines, a played 4-channel
# table) streams RUNS times SECONDS at each rate of a ladder, each run beside a cyclictest of its own
# seconds (SCHED_FIFO 40, 1 ms interval, as the streaming thread). A rate is clean when most of its runs
# had no underrun. Writes one JSON line per run to OUT, with the load average as the run began, and prints
# the ladder, the limit (almost-empty level / the runs' median p99.9 wake-up) and the ratio.
# Usage: clean_rate.sh OUT.jsonl RUNS SECONDS NAME=RUN_PROGRAM...   Several builds take their runs in
# turn, each beside its own cyclictest, so that they meet the same load: clean_rate_run, and
# plain_stream_run as the baseline. CLEAN_RATE_FIFOS, CLEAN_RATE_SOURCES and CLEAN_RATE_DIVISORS (space
# separated) narrow the ladder for a short run.
set -euo pipefail
out=$1 runs=$2 seconds=$3
shift 3
command -v cyclictest >/dev/null || { echo "clean_rate.sh: cyclictest (Debian's rt-tests) is missing" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
: >"$out"
read -r -a fifos <<<"${CLEAN_RATE_FIFOS:-8192 1024}"
read -r -a sources <<<"${CLEAN_RATE_SOURCES:-cosine generator player}"

# The p50, p99 and p99.9 of cyclictest's histogram (one line per microsecond; overflows beyond its last
# bucket count as the largest latency), as JSON fields.
machine() {
  awk '/^[0-9]/ { n[$1 + 0] = $2; total += $2 } /^# Histogram Overflows/ { over = $4 + 0 }
       END { total += over; split("0.5 0.99 0.999", q, " "); split("p50 p99 p999", name, " "); k = 1
             for (us = 0; us <= 20000 && k <= 3; us++) { seen += n[us]
               while (k <= 3 && seen >= total * q[k]) { printf "\"machine_wake_us_%s\": %d, ", name[k], us; k++ } }
             for (; k <= 3; k++) printf "\"machine_wake_us_%s\": 20000, ", name[k] }' "$1"
}

for fifo in "${fifos[@]}"; do
  if [[ -n ${CLEAN_RATE_DIVISORS:-} ]]; then read -r -a divisors <<<"$CLEAN_RATE_DIVISORS"
  elif [[ $fifo == 8192 ]]; then divisors=(20 10 8 6 5 4 3); else divisors=(320 160 80 40 20 16 10); fi
  for source in "${sources[@]}"; do
    for divisor in "${divisors[@]}"; do
      for ((run = 1; run <= runs; run++)); do
        for named in "$@"; do
          load=$(cut -d' ' -f1 /proc/loadavg)
          cyclictest -q -m -p 40 -i 1000 -D "${seconds}" -h 20000 --histfile="$scratch/hist" >/dev/null 2>&1 &
          tester=$!
          line=$("${named#*=}" "$fifo" "$divisor" "$source" "$seconds")
          wait "$tester" || true
          echo "${line%\}}, \"build\": \"${named%%=*}\", \"run\": $run, \"load1\": $load, $(machine "$scratch/hist")\"end\": 0}" >>"$out"
        done
      done
    done
  done
done
python3 "$(dirname "$0")/clean_rate_summary.py" "$out"
