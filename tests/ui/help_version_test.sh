#!/usr/bin/env bash
# --help and --version answer without a display and without a window: status 0, the usage or the version
# on stdout. The usage names every environment variable that the program's code and the virtual board's
# read (found in the sources, so that a new one cannot be left out), both keys and dacstream-cli.
# Usage: help_version_test.sh DACSTREAM SOURCE_DIR VERSION
set -u
dacstream=$1
source_dir=$2
version=$3
fail() { echo "FAIL: $*"; exit 1; }
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# Without a display, and with one the window would open on: neither opens it. The status of timeout
# (124) would say the window stayed open.
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" timeout 20 "$dacstream" "${args[@]}" >"$out" 2>"$err"
}
#            arguments                       first line of stdout
cases=(
  "--help"                                   "Usage: dacstream [--help | --version] [Qt's options]"
  "-h"                                       "Usage: dacstream [--help | --version] [Qt's options]"
  "--version"                                "dacstream $version"
  "-platform offscreen --help"               "Usage: dacstream [--help | --version] [Qt's options]"
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  read -r -a args <<<"${cases[i]}"
  for display in none offscreen; do
    if [[ $display == none ]]; then run; else run QT_QPA_PLATFORM=offscreen; fi
    status=$?
    [[ $status -eq 0 ]] || fail "${cases[i]} ($display): status $status: $(cat "$err")"
    [[ $(head -1 "$out") == "${cases[i + 1]}" ]] || fail "${cases[i]} ($display): stdout begins '$(head -1 "$out")'"
  done
done

# The version names the driver library on stderr, as dacstream-cli --version does.
args=(--version)
run
grep -q '^dacstream: driver library /.*libkorvex\.so\.1$' "$err" || fail "--version: stderr is '$(cat "$err")'"
[[ $(wc -l <"$out") -eq 1 ]] || fail "--version: more than the version on stdout"

# The usage: both keys, dacstream-cli beside the program, every variable read.
args=(--help)
run
usage=$(cat "$out")
for word in F1 F2 "$(dirname "$dacstream")/dacstream-cli"; do
  grep -qF -- "$word" <<<"$usage" || fail "the usage does not mention $word"
done
mapfile -t variables < <(grep -rhoE '(std::)?getenv\("[A-Z_]+"\)|qEnvironmentVariable[A-Za-z]*\("[A-Z_]+"\)' \
  "$source_dir"/{ui,stream,platform,board,virtual_board} | grep -oE '"[A-Z_]+"' | tr -d '"' | sort -u)
# display_check.cpp reads its three through a helper.
variables+=(DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM LD_LIBRARY_PATH)
((${#variables[@]} > 4)) || fail "found no getenv in the sources"
for variable in "${variables[@]}"; do
  grep -qw -- "$variable" <<<"$usage" || fail "the usage does not name $variable"
done
echo "--help and --version: status 0 without a display, ${#variables[@]} variables named"
