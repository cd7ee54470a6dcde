#!/usr/bin/env bash
# Installs what is missing, builds the program and starts dacstream on the virtual board.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
cmake --preset run >/dev/null
cmake --build --preset run
exec build/run/bin/dacstream
