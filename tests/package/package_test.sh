#!/usr/bin/env bash
# Builds the Debian packages from a build folder (BUILD_DIR, default build/run), checks each with lintian,
# installs dacstream-cli alone (the headless machine: no Qt), then the Python module's python3-dacstream
# and the window's dacstream beside it with dpkg -i, imports the installed module and streams with it, checks that the installed dacstream opens its window with its icon under Xvfb on the packaged
# virtual board, and purges each with dpkg -P, leaving no file behind. The machine is left as it was, also
# when a check fails. Needs root; skipped (77) without it, or when a dacstream package is installed
# already.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: installing a package needs root"
  exit 77
fi
for package in dacstream dacstream-cli python3-dacstream; do
  if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -q installed; then
    echo "SKIP: a $package package is installed already; this test leaves it alone"
    exit 77
  fi
done

source scripts/lib/x_session.sh
installed=()
# The window's package first: it depends on the other.
on_exit+=('for ((i = ${#installed[@]} - 1; i >= 0; i--)); do dpkg_locked -P "${installed[i]}" >/dev/null || echo "could not purge ${installed[i]}" >&2; done')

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

mapfile -t debs < <(scripts/package.sh ${1:+"$1"})
cli_deb='' window_deb='' python_deb=''
for deb in "${debs[@]}"; do
  case $(basename "$deb") in
    dacstream-cli_*) cli_deb=$deb ;;
    dacstream_*) window_deb=$deb ;;
    python3-dacstream_*) python_deb=$deb ;;
  esac
done
[[ -n $cli_deb && -n $window_deb ]] || { echo "packages built: ${debs[*]}" >&2; exit 1; }
# A build with the Python module must have packaged it.
if grep -q '^DACSTREAM_WITH_PYTHON:BOOL=ON$' "${1:-build/run}/CMakeCache.txt"; then
  [[ -n $python_deb ]] || { echo "no python3-dacstream among: ${debs[*]}" >&2; exit 1; }
fi
for deb in "$cli_deb" ${python_deb:+"$python_deb"} "$window_deb"; do
  echo "package: $(basename "$deb")"
  # Lintian: no errors; what it warns about is shown.
  lintian_status=0
  lintian --fail-on error "$deb" >"$scratch/lintian" 2>&1 || lintian_status=$?
  grep -v 'running with root privileges' "$scratch/lintian" || true
  [[ $lintian_status -eq 0 ]] || { echo "lintian finds errors in $(basename "$deb")" >&2; exit 1; }
done

# The headless machine: the command-line tool alone, without Qt.
dpkg_locked -i "$cli_deb" >/dev/null
installed+=(dacstream-cli)
files=$(dpkg -L dacstream-cli)
depends=$(dpkg-query -W -f='${Depends}' dacstream-cli)
[[ $depends != *qt6* ]] || { echo "dacstream-cli depends on Qt: $depends" >&2; exit 1; }
boards=$(cd / && env -u LD_LIBRARY_PATH dacstream-cli --list 2>"$scratch/err")
[[ $boards == "[0] Virtual DAC 0"* ]] || { echo "installed dacstream-cli lists '$boards'" >&2; exit 1; }
grep -q '^dacstream-cli: driver library /usr/lib/.*dacstream/libkorvex\.so\.1$' "$scratch/err" ||
  { echo "installed dacstream-cli names its driver library as: $(cat "$scratch/err")" >&2; exit 1; }
man=/usr/share/man/man1/dacstream-cli.1.gz
[[ -f $man ]] || { echo "dacstream-cli's man page is not installed" >&2; exit 1; }
for section in ENVIRONMENT 'EXIT STATUS' 'JSON SUMMARY' EXAMPLES 'SEE ALSO'; do
  zcat "$man" | grep -qxF -e ".SH $section" -e ".SH \"$section\"" || { echo "the man page has no $section" >&2; exit 1; }
done
zgrep -q KORVEX_VIRTUAL_CAPTURE_BOARD "$man" || { echo "the man page lacks the virtual board's variables" >&2; exit 1; }
# The SCPI server in the same package, with its man page and a systemd unit that is shipped, not enabled.
[[ $(cd / && env -u LD_LIBRARY_PATH dacstream-scpi --version) == "dacstream-scpi "* ]] ||
  { echo "dacstream-scpi is not installed with dacstream-cli" >&2; exit 1; }
[[ -f /usr/share/man/man1/dacstream-scpi.1.gz ]] || { echo "dacstream-scpi's man page is not installed" >&2; exit 1; }
grep -qx '/usr/lib/systemd/system/dacstream-scpi.service' <<<"$files" ||
  { echo "dacstream-cli does not ship dacstream-scpi.service" >&2; exit 1; }
[[ ! -e /etc/systemd/system/multi-user.target.wants/dacstream-scpi.service ]] ||
  { echo "installing dacstream-cli enabled dacstream-scpi.service" >&2; exit 1; }
readme=/usr/share/doc/dacstream-cli/README.md
[[ -f $readme ]] || { echo "no README for the installed tools" >&2; exit 1; }
! grep -q 'docs/\|\.png' "$readme" || { echo "the installed README refers to files not installed" >&2; exit 1; }

# The Python module beside it, still without Qt, imported from where the package put it.
if [[ -n $python_deb ]]; then
  dpkg_locked -i "$python_deb" >/dev/null
  installed+=(python3-dacstream)
  files+=$'\n'$(dpkg -L python3-dacstream)
  depends=$(dpkg-query -W -f='${Depends}' python3-dacstream)
  [[ $depends != *qt6* ]] || { echo "python3-dacstream depends on Qt: $depends" >&2; exit 1; }
  module=$(dpkg -L python3-dacstream | grep '^/usr/lib/python3/dist-packages/dacstream\..*\.so$')
  runpath=$(readelf -d "$module" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [[ $runpath == '$ORIGIN/../../'*/dacstream ]] || { echo "the module's RUNPATH is '$runpath'" >&2; exit 1; }
  found=$(cd / && env -u LD_LIBRARY_PATH -u PYTHONPATH /usr/bin/python3 -c '
import dacstream
print(dacstream.__file__)
with dacstream.Stream(rate=125000) as stream:
    pass
summary = stream.stop()
assert summary.worker_result == 995 and summary.words_written >= 8192, summary
print(summary.driver_library)')
  [[ $found == "$module"$'\n'/usr/lib/*/dacstream/libkorvex.so.1 ]] ||
    { echo "the installed module, or the driver library it bound: $found" >&2; exit 1; }
  [[ -f /usr/lib/python3/dist-packages/dacstream.pyi ]] || { echo "the module's stub is not installed" >&2; exit 1; }
  # The README's example, as written, on the installed module: the first of its Python section.
  awk '/^## From Python/ { section = 1 } section && /^```python$/ { block++; inside = 1; next } /^```/ { inside = 0 }
    inside && block == 1' README.md \
    >"$scratch/example.py"
  (cd / && env -u LD_LIBRARY_PATH -u PYTHONPATH /usr/bin/python3 "$scratch/example.py") >"$scratch/example.out" &&
    grep -qF "'ended': 'end of input'" "$scratch/example.out" ||
    { echo "the README's Python example failed on the installed module" >&2; exit 1; }
fi

# The window beside it.
dpkg_locked -i "$window_deb" >/dev/null
installed+=(dacstream)
files+=$'\n'$(dpkg -L dacstream)

# Installed: the binary's RUNPATH is relative to it and leads to the private library.
runpath=$(readelf -d /usr/bin/dacstream | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[[ $runpath == '$ORIGIN/../lib/'* ]] || { echo "RUNPATH is '$runpath', not relative to the binary" >&2; exit 1; }
desktop-file-validate /usr/share/applications/dacstream.desktop

start_x
spawn env -C / -u LD_LIBRARY_PATH -u QT_QPA_PLATFORM dacstream
program=$last_pid
window=$(await_window --pid "$program" MainForm) || { echo "the installed dacstream opened no window" >&2; exit 1; }
# Its own icon, not the window manager's generic one. The window may show before its icon property is
# set, so the property is awaited as the window is; read whole, as grep -q on a pipe could end xprop
# mid-write, which pipefail would count as no icon.
has_icon() { [[ $(xprop -id "$window" _NET_WM_ICON 2>/dev/null) == '_NET_WM_ICON(CARDINAL) ='* ]]; }
wait_for 20 has_icon || { echo "the installed dacstream's window has no icon" >&2; exit 1; }
library=$(grep -o '/[^ ]*libkorvex\.so\.1[^ ]*' "/proc/$program/maps" | head -1)
echo "driver library: $library"
[[ $library == /usr/lib/*/dacstream/libkorvex.so.1* || $library == /usr/lib/dacstream/libkorvex.so.1* ]] ||
  { echo "the installed dacstream did not load the packaged virtual board" >&2; exit 1; }
wmctrl -c MainForm
wait "$program"
forget "$program"

dpkg_locked -P dacstream >/dev/null
if [[ -n $python_deb ]]; then dpkg_locked -P python3-dacstream >/dev/null; fi
dpkg_locked -P dacstream-cli >/dev/null
installed=()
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
