#!/usr/bin/env bash
# Runs a Windows program under wine in the wine prefix given first, which is made on first use, with no
# display. CTest runs the Windows builds' programs through it (the cross-compiling emulator).
# Usage: wine-run.sh PREFIX PROGRAM [ARGUMENT...]
# Exits 77 (CTest's skip code for these tests) when this machine cannot run the program's kind of wine:
# a kernel without 32-bit support (seen under some hypervisors) cannot start wine's 32-bit loader.
set -euo pipefail
[[ $# -ge 2 ]] || { echo "usage: wine-run.sh PREFIX PROGRAM [ARGUMENT...]" >&2; exit 2; }
prefix=$1
shift
program=$1

# The PE header's machine field: 0x14c 32-bit x86, 0x8664 x86-64.
pe_offset=$(od -An -t u4 -j 60 -N 4 "$program" | tr -d ' ')
machine=$(od -An -t x2 -j $((pe_offset + 4)) -N 2 "$program" | tr -d ' ')
case $machine in
  014c) loader=/usr/lib/wine/wine server=/usr/lib/wine/wineserver32 ;;
  8664) loader=/usr/lib/wine/wine64 server=/usr/lib/wine/wineserver64 ;;
  *) echo "wine-run.sh: $program is not a 32-bit or 64-bit x86 Windows program" >&2; exit 2 ;;
esac
if ! "$loader" --version >/dev/null 2>&1; then
  echo "wine-run.sh: SKIPPED $program: $loader does not start on this machine" \
       "($(uname -r); a 32-bit loader needs a kernel that runs 32-bit programs)" >&2
  exit 77
fi

export WINEPREFIX=$prefix WINELOADER=$loader WINESERVER=$server
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"  # no Mono, Gecko or menu entries
unset DISPLAY WAYLAND_DISPLAY

# The first run makes the prefix; runs in parallel wait for it rather than make it twice.
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
if [[ ! -f $prefix/system.reg ]]; then
  echo "wine-run.sh: making the wine prefix $prefix" >&2
  "$loader" wineboot --init >/dev/null 2>&1 || { echo "wine-run.sh: wineboot failed" >&2; exit 1; }
  "$server" --wait
fi
exec 9>&-

exec "$loader" "$@"
