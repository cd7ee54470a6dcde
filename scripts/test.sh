#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test in the release, asan and tsan presets, with
# warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
for preset in release asan tsan fuzz; do
  echo "=== $preset"
  cmake --preset "$preset" -DDACSTREAM_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
