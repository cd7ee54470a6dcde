#!/usr/bin/env bash
# The long real-time soak: a stream at 125 kS/s on the virtual board for 10 minutes (or SECONDS) with
# stress-ng busy on every core, once with the real-time policy and once with it refused (root without
# CAP_SYS_NICE, as an unprivileged user meets it). Prints each run's underruns and dry wake-ups, read
# before the stop request. A benchmark, not a test: the figures depend on the machine and its load.
# Usage: scripts/soak.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
scripts/install-deps.sh test
scripts/install-deps.sh soak
cmake --preset release >/dev/null
cmake --build --preset release --target stream_soak >/dev/null

hog=
trap '[[ -z $hog ]] || kill "$hog" 2>/dev/null || true' EXIT
soak() {
  stress-ng --cpu "$(nproc)" --timeout $((seconds + 60))s --quiet &
  hog=$!
  sleep 2
  "$@" build/release/bin/stream_soak "$seconds"
  kill "$hog" 2>/dev/null || true
  wait "$hog" 2>/dev/null || true
  hog=
}
echo "== with the real-time policy, stress-ng on $(nproc) cores"
soak
echo "== without it (CAP_SYS_NICE dropped), stress-ng on $(nproc) cores"
if [[ $(id -u) -eq 0 ]]; then
  soak setpriv --inh-caps=-sys_nice --bounding-set=-sys_nice
else
  soak  # an unprivileged user is refused already, unless RLIMIT_RTPRIO allows it
fi
