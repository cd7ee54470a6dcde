#!/usr/bin/env bash
# Builds the Debian package from a build folder (BUILD_DIR, default build/run), checks it with lintian,
# installs it with dpkg -i, checks that the installed dacstream opens its window
# under Xvfb on the packaged virtual board, and purges it with dpkg -P, leaving no file behind. The machine
# is left as it was, also when a check fails. Needs root; skipped (77) without it, or when a dacstream
# package is installed already.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: installing a package needs root"
  exit 77
fi
if dpkg-query -W -f='${db:Status-Status}' dacstream 2>/dev/null | grep -q installed; then
  echo "SKIP: a dacstream package is installed already; this test leaves it alone"
  exit 77
fi

source scripts/lib/x_session.sh
installed=0
on_exit+=('[[ $installed -eq 0 ]] || dpkg_locked -P dacstream >/dev/null || echo "could not purge dacstream" >&2')

# dpkg with the others' apt runs in mind: waits up to 15 minutes for the dpkg lock.
dpkg_locked() {
  local deadline=$((SECONDS + 900)) output
  while :; do
    if output=$(dpkg "$@" 2>&1); then
      echo "$output"
      return 0
    fi
    if [[ $output == *"lock"* && $SECONDS -lt $deadline ]]; then
      sleep 2
      continue
    fi
    echo "$output" >&2
    return 1
  done
}

deb=$(scripts/package.sh ${1:+"$1"})
echo "package: $(basename "$deb")"
# Lintian: no errors; what it warns about is shown.
lintian_status=0
lintian --fail-on error "$deb" >"$scratch/lintian" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$scratch/lintian" || true
[[ $lintian_status -eq 0 ]] || { echo "lintian finds errors in the package" >&2; exit 1; }
dpkg_locked -i "$deb" >/dev/null
installed=1
files=$(dpkg -L dacstream)

# Installed: the binary's RUNPATH is relative to it and leads to the private library.
runpath=$(readelf -d /usr/bin/dacstream | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[[ $runpath == '$ORIGIN/../lib/'* ]] || { echo "RUNPATH is '$runpath', not relative to the binary" >&2; exit 1; }
desktop-file-validate /usr/share/applications/dacstream.desktop
# The command-line tool beside it finds the same packaged board, and has its man page.
boards=$(cd / && env -u LD_LIBRARY_PATH dacstream-cli --list)
[[ $boards == "[0] Virtual DAC 0"* ]] || { echo "installed dacstream-cli lists '$boards'" >&2; exit 1; }
[[ -f /usr/share/man/man1/dacstream-cli.1.gz ]] || { echo "dacstream-cli's man page is not installed" >&2; exit 1; }

start_x
spawn env -C / -u LD_LIBRARY_PATH -u QT_QPA_PLATFORM dacstream
program=$last_pid
await_window --pid "$program" MainForm >/dev/null || { echo "the installed dacstream opened no window" >&2; exit 1; }
library=$(grep -o '/[^ ]*libkorvex\.so\.1[^ ]*' "/proc/$program/maps" | head -1)
echo "driver library: $library"
[[ $library == /usr/lib/*/dacstream/libkorvex.so.1* || $library == /usr/lib/dacstream/libkorvex.so.1* ]] ||
  { echo "the installed dacstream did not load the packaged virtual board" >&2; exit 1; }
wmctrl -c MainForm
wait "$program"
forget "$program"

dpkg_locked -P dacstream >/dev/null
installed=0
left=()
while IFS= read -r path; do
  [[ -z $path || $path == /. ]] && continue
  # Folders that other packages share (/usr/share/man ...) stay; anything of ours must go.
  if [[ -e $path ]] && ! { [[ -d $path ]] && dpkg -S "$path" >/dev/null 2>&1; }; then left+=("$path"); fi
done <<<"$files"
if [[ ${#left[@]} -gt 0 ]]; then
  echo "left after purge: ${left[*]}" >&2
  exit 1
fi
echo "installed, opened its window on the packaged virtual board, purged without a trace"
