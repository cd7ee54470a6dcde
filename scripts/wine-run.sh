#!/usr/bin/env bash
# Runs a 32-bit Windows program under wine in the wine prefix given first, which is made on first use,
# with no display. CTest runs the Windows build's programs through it (the cross-compiling emulator).
# Usage: wine-run.sh PREFIX PROGRAM [ARGUMENT...]
#
# Wine's loader is a 32-bit Linux program. A kernel that cannot start 32-bit programs (seen under some
# hypervisors: "Exec format error") gets them run by qemu-i386-static, registered with binfmt_misc inside a
# user namespace of this script's own, so nothing changes for the rest of the machine.
set -euo pipefail
[[ $# -ge 2 ]] || { echo "usage: wine-run.sh PREFIX PROGRAM [ARGUMENT...]" >&2; exit 2; }
prefix=$1
shift

export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"  # no Mono, Gecko or menu entries
unset DISPLAY WAYLAND_DISPLAY

loader=/usr/lib/wine/wine
if ! "$loader" --version >/dev/null 2>&1; then
  if [[ -n ${DACSTREAM_WINE_EMULATED:-} ]]; then
    echo "wine-run.sh: wine's 32-bit loader does not start, even under qemu-i386-static" >&2
    exit 1
  fi
  qemu=$(command -v qemu-i386-static) || {
    echo "wine-run.sh: this kernel cannot start 32-bit programs, and qemu-i386-static is not installed" >&2
    exit 1
  }
  export DACSTREAM_WINE_EMULATED=1
  exec unshare --user --map-root-user --mount bash -c '
    set -e
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    printf "%s" ":dacstream-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:$1:F" \
      > /proc/sys/fs/binfmt_misc/register
    shift
    exec "$@"' bash "$qemu" "$0" "$prefix" "$@"
fi

# The first run makes the prefix; runs in parallel wait for it rather than make it twice.
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
if [[ ! -f $prefix/system.reg ]]; then
  echo "wine-run.sh: making the wine prefix $prefix" >&2
  wineboot --init >/dev/null 2>&1 || { echo "wine-run.sh: wineboot failed" >&2; exit 1; }
  wineserver --wait
fi
flock --unlock 9
exec 9>&-

exec wine "$@"
