#!/usr/bin/env bash
# Builds the Debian package of dacstream (the programs, the virtual board as their private driver library,
# the desktop entry, the icon and the man pages) and prints its path.
# Usage: package.sh [BUILD_DIR]   (without one: the release build of the run preset, build/run; with one:
# that build folder as it is configured, for example build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package >&2
if [[ $# -eq 0 ]]; then
  build=build/run
  cmake --preset run >/dev/null
else
  build=$1
fi
cmake --build "$build" >&2
(cd "$build" && cpack -G DEB >&2)
deb=$(ls -t "$build"/dacstream_*.deb | head -1)
realpath "$deb"
