#!/usr/bin/env bash
# Installs what is missing, checks the formatting, then builds and runs every test in the release, asan,
# tsan and fuzz presets, with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
echo "=== format"
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
for preset in release asan tsan fuzz; do
  echo "=== $preset"
  cmake --preset "$preset" -DDACSTREAM_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
# Windows: the 32-bit build, its PE checks and, where the kernel can start 32-bit wine, its tests under wine;
# the same tests built for 64-bit Windows run under wine64 everywhere.
for preset in windows windows64; do
  echo "=== $preset"
  cmake --preset "$preset" -DDACSTREAM_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
