#!/usr/bin/env bash
# The highest clean rate beside the machine's wake-up limit: for FIFOs of 8192 and 1024 words (almost-empty
# level a quarter) at a 40 MHz base clock, each source streams RUNS times SECONDS at each rate of a ladder,
# each run beside a cyclictest of its own seconds (SCHED_FIFO 40, 1 ms interval, as the streaming thread).
# A rate is clean when most of its runs had no dry wake-up. Writes one JSON line per run to OUT and prints
# the ladder, the limit (almost-empty level / the runs' median p99.9 wake-up) and the ratio.
# Usage: clean_rate.sh OUT.jsonl RUNS SECONDS NAME=CLEAN_RATE_RUN...   Several builds take their runs in
# turn, each beside its own cyclictest, so that they meet the same load.
set -euo pipefail
out=$1 runs=$2 seconds=$3
shift 3
command -v cyclictest >/dev/null || { echo "clean_rate.sh: cyclictest (Debian's rt-tests) is missing" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
: >"$out"

# The p99.9 of cyclictest's histogram (one line per microsecond; overflows beyond its last bucket count
# as the largest latency).
p999() {
  awk '/^[0-9]/ { n[$1 + 0] = $2; total += $2 } /^# Histogram Overflows/ { over = $4 + 0 }
       END { total += over; want = total * 0.999; for (us = 0; us <= 20000; us++) { seen += n[us];
             if (seen >= want) { print us; exit } } print 20000 }' "$1"
}

for fifo in 8192 1024; do
  if [[ $fifo == 8192 ]]; then divisors=(20 10 8 6 5 4 3); else divisors=(160 80 40 20 16 10); fi
  for source in cosine player; do
    for divisor in "${divisors[@]}"; do
      for ((run = 1; run <= runs; run++)); do
        for named in "$@"; do
          cyclictest -q -m -p 40 -i 1000 -D "${seconds}" -h 20000 --histfile="$scratch/hist" >/dev/null 2>&1 &
          machine=$!
          line=$("${named#*=}" "$fifo" "$divisor" "$source" "$seconds")
          wait "$machine" || true
          echo "${line%\}}, \"build\": \"${named%%=*}\", \"run\": $run, \"machine_wake_us_p999\": $(p999 "$scratch/hist")}" >>"$out"
        done
      done
    done
  done
done
python3 "$(dirname "$0")/clean_rate_summary.py" "$out"
