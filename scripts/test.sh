#!/usr/bin/env bash
# Installs what is missing, checks the formatting, then builds and runs every test in the release, asan,
# tsan, fuzz, windows and windows64 presets, with warnings as errors (or in the presets named:
# scripts/test.sh release tsan).
#
# The builds run one after another in the background, at the lowest CPU priority, while the tests of each
# preset run as soon as its build is done and those of the preset before have ended: so a preset's tests
# run beside the next presets' builds, and the tests, many of them in real time, keep the processor they
# need. The end-to-end tests (label e2e), which drive the window through a real X server against
# deadlines, run last in their preset with the builds paused. Each stage (a preset's build, its tests) writes to a log of its own under build/test-logs/, printed
# whole once the stage is done and in the order of the stages, so the output reads as if they had run one
# after another. The first stage that fails ends the run with status 1, its log shown last. The time of
# every stage is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

presets=("$@")
((${#presets[@]} > 0)) || presets=(release asan tsan fuzz windows windows64)

scripts/install-deps.sh test
echo "=== format"
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
stages=()

build() {
  cmake --preset "$1" -DDACSTREAM_WARNINGS_AS_ERRORS=ON >"$logs/$1.configure.log" &&
    nice -n 19 cmake --build --preset "$1"
}

# timed STAGE COMMAND...: the command's output into the stage's log, then its seconds and its status.
timed() {
  local stage=$1 start=$SECONDS status=0
  shift
  "$@" </dev/null >"$logs/$stage.log" 2>&1 || status=$?
  echo $((SECONDS - start)) >"$logs/$stage.seconds"
  # Whole or not at all, as the other lane reads it as soon as it is there.
  echo "$status" >"$logs/$stage.status.new" && mv "$logs/$stage.status.new" "$logs/$stage.status"
  return "$status"
}

# The builds, in a process group of their own so that a failed stage can end them all.
set -m
(
  for preset in "${presets[@]}"; do timed "$preset build" build "$preset" || exit 0; done
) &
builds=$!
set +m
trap 'kill -CONT -- "-$builds" 2>/dev/null || true; kill -- "-$builds" 2>/dev/null || true' EXIT

# A preset's tests: the end-to-end ones alone, after the others, with the builds stopped meanwhile.
run_tests() {
  local status=0
  ctest --preset "$1" -LE e2e || status=$?
  if ctest --preset "$1" -N -L e2e --no-tests=ignore | grep -q '^Total Tests: [1-9]'; then
    kill -STOP -- "-$builds" 2>/dev/null || true
    ctest --preset "$1" -L e2e || status=$?
    kill -CONT -- "-$builds" 2>/dev/null || true
  fi
  return "$status"
}

# report STAGE: the stage's log under its heading; a failed stage ends the run.
report() {
  local stage=$1 status
  status=$(cat "$logs/$stage.status")
  stages+=("$stage")
  echo "=== $stage ($(cat "$logs/$stage.seconds") s)"
  cat "$logs/$stage.log"
  if ((status != 0)); then
    if [[ $stage == *build ]]; then cat "$logs/${stage% build}.configure.log"; fi
    echo "=== $stage FAILED with status $status (log: $logs/$stage.log)"
    exit 1
  fi
}

for preset in "${presets[@]}"; do
  while [[ ! -e "$logs/$preset build.status" ]]; do
    kill -0 "$builds" 2>/dev/null || [[ -e "$logs/$preset build.status" ]] ||
      { echo "=== the builds ended before $preset's"; exit 1; }
    sleep 1
  done
  report "$preset build"
  timed "$preset tests" run_tests "$preset" || true
  report "$preset tests"
done
wait "$builds" || true

echo "=== stage times in s (a preset's tests ran beside the later presets' builds), tests run"
for stage in "${stages[@]}"; do
  count=
  if [[ $stage == *tests ]]; then
    count=0
    for part in $(sed -n 's/.*tests failed out of \([0-9]*\)$/\1/p' "$logs/$stage.log"); do
      count=$((count + part))
    done
  fi
  printf '%-18s %6s %6s\n' "$stage" "$(cat "$logs/$stage.seconds")" "$count"
done
printf '%-18s %6s\n' "whole run" "$SECONDS"
