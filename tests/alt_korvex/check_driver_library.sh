#!/usr/bin/env bash
# dacstream-cli names the driver library the loader bound, on stderr for --list and --version, so that a
# mistyped LD_LIBRARY_PATH cannot pass the virtual board off as the hardware; stdout stays the list and
# the version (which the man page is made from).
# Usage: check_driver_library.sh DACSTREAM_CLI VIRTUAL_LIBRARY ALTERNATE_DIR
set -u
cli=$1 virtual=$2 alternate_dir=$3
fail() { echo "FAIL: $*"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# LD_LIBRARY_PATH, the option, the library it must name, and the first line stdout must hold.
cases=(
  "|--list|$virtual|[0] Virtual DAC 0"
  "/nonexistent/vendor/lib|--list|$virtual|[0] Virtual DAC 0"
  "$alternate_dir|--list|$alternate_dir/libkorvex.so.1|[0] Alternate board"
  "|--version|$virtual|dacstream-cli "
  "$alternate_dir|--version|$alternate_dir/libkorvex.so.1|dacstream-cli "
)
for case in "${cases[@]}"; do
  IFS='|' read -r path option library first <<<"$case"
  (cd "$scratch" && env LD_LIBRARY_PATH="$path" "$cli" "$option" >out 2>err) || fail "$option exited $?"
  expected="dacstream-cli: driver library $library"
  grep -qxF "$expected" "$scratch/err" || fail "LD_LIBRARY_PATH=$path $option: stderr is '$(cat "$scratch/err")', not '$expected'"
  [[ $(head -1 "$scratch/out") == "$first"* ]] || fail "LD_LIBRARY_PATH=$path $option: stdout is '$(cat "$scratch/out")'"
  grep -q 'driver library' "$scratch/out" && fail "$option: the driver library went to stdout"
done
[[ $(wc -l <"$scratch/out") -eq 1 ]] || fail "--version prints more than its one line on stdout"
echo "dacstream-cli names the driver library it is bound to: ok"
