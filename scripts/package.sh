#!/usr/bin/env bash
# Builds the Debian packages of dacstream and prints their paths, one a line: dacstream-cli (the
# command-line tool, its man page and the virtual board as the private driver library) and, in a build
# with the window, dacstream (the window, its desktop entry, icon and man page); in a build with the Python
# module, python3-dacstream.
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
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
rm -f "$build"/dacstream*_"$version"_*.deb "$build"/python3-dacstream_"$version"_*.deb
(cd "$build" && cpack -G DEB >&2)
for deb in "$build"/dacstream-cli_"$version"_*.deb "$build"/dacstream_"$version"_*.deb \
  "$build"/python3-dacstream_"$version"_*.deb; do
  if [[ -f $deb ]]; then realpath "$deb"; fi
done
