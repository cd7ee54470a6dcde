#!/usr/bin/env bash
# dacstream-cli's exit statuses and streams as a shell sees them. Usage: exit_status_test.sh DACSTREAM_CLI
set -uo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect STATUS COMMAND...: runs the command (at most 30 s) with stdout and stderr to files.
expect() {
  local want=$1
  shift
  timeout -s KILL 30 "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [[ $got != "$want" ]]; then
    echo "FAIL: $* exited $got, not $want; stderr: $(cat "$work/err")"
    failures=$((failures + 1))
  fi
}

# check DESCRIPTION COMMAND...: the command must succeed.
check() {
  local what=$1
  shift
  if ! "$@"; then
    echo "FAIL: $what"
    failures=$((failures + 1))
  fi
}

expect 0 "$cli" --list
check "--list lists the two boards" diff <(printf '[0] Virtual DAC 0\n[1] Virtual DAC 1\n') "$work/out"
expect 0 env KORVEX_VIRTUAL_BOARDS=0 "$cli" --list
check "--list without a board prints nothing" test ! -s "$work/out"
expect 0 "$cli" --help
check "--help on stdout" grep -q '^Usage: dacstream-cli' "$work/out"
expect 0 "$cli" --version
expect 2 "$cli" --rate 0
check "a usage error is one line on stderr" test "$(wc -l <"$work/err")" -eq 1
check "and nothing on stdout" test ! -s "$work/out"
expect 2 "$cli" --no-such-option
expect 2 "$cli" --write abc
expect 3 "$cli" --board 2
expect 3 env KORVEX_VIRTUAL_BOARDS=0 "$cli" --seconds 1
expect 0 "$cli" --write 252
expect 0 "$cli" --seconds 0.2 --rate 125000 --json
check "the JSON summary" grep -q '"worker_result":995[,}]' "$work/out"
check "the JSON summary's source and end" grep -q '"source":{"kind":"cosine"},"ended":"seconds elapsed"' "$work/out"

# A closed stdout ends neither the stream nor the process by SIGPIPE: the stream stops as usual and the
# lost summary is a failure.
timeout -s KILL 30 "$cli" --seconds 0.2 2>"$work/err" | true
status=${PIPESTATUS[0]}
check "a closed pipe gives status 1, not a SIGPIPE death (got $status)" test "$status" -eq 1
check "and says so" grep -q 'cannot write to standard output' "$work/err"

[[ $failures -eq 0 ]] && echo "all exit statuses as expected"
exit $((failures > 0))
