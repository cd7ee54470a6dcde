#!/usr/bin/env bash
# Capture as a shell user meets it with dacstream-cli: the board a capture records is chosen, a stream on
# another board says that it is not recorded, a second run never mixes with or silently overwrites the
# first run's files, and a second process never writes into a capture that one is writing.
# Usage: capture_test.sh DACSTREAM_CLI
set -u
cli=$(realpath "$1")
work=$(mktemp -d)
first=''
trap '[[ -n $first ]] && kill "$first" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
capture=$work/stream.wav
# run VARIABLE=VALUE... [OPTION...]: a short stream in the work folder, its stderr in $work/err.
run() {
  local variables=()
  while [[ $# -gt 0 && $1 == *=* ]]; do variables+=("$1"); shift; done
  (cd "$work" && env "${variables[@]}" "$cli" --seconds 0.2 "$@" >/dev/null 2>err) ||
    fail "${variables[*]} $* exited $?: $(cat "$work/err")"
}
frames() { soxi -s "$1" 2>/dev/null || echo 0; }

# Board 1 streamed while board 0 is captured: said on stderr, and no file is left behind.
run KORVEX_VIRTUAL_CAPTURE="$capture" --board 1
grep -qx 'korvex virtual board: board 1 streams, but KORVEX_VIRTUAL_CAPTURE records board 0; KORVEX_VIRTUAL_CAPTURE_BOARD=1 records this one' \
  "$work/err" || fail "no word of the board not captured: $(cat "$work/err")"
[[ -e $capture ]] && fail "a capture of a board that never streamed left a file"

# The capture names its board.
run KORVEX_VIRTUAL_CAPTURE="$capture" KORVEX_VIRTUAL_CAPTURE_BOARD=1 --board 1
[[ -s $work/err ]] && fail "stderr: $(cat "$work/err")"
(($(frames "$capture") > 0)) || fail "board 1's capture holds no frames"
before=$(md5sum <"$capture")

# A second run to the same path is refused with one line and leaves the first run's file as it was.
run KORVEX_VIRTUAL_CAPTURE="$capture" KORVEX_VIRTUAL_CAPTURE_BOARD=1 --board 1 --rate 20000
grep -q "^korvex virtual board: the capture \"$capture\" would mix with an earlier run's files" "$work/err" ||
  fail "the second run said: $(cat "$work/err")"
[[ $(wc -l <"$work/err") -eq 1 ]] || fail "more than one line: $(cat "$work/err")"
[[ $(md5sum <"$capture") == "$before" ]] || fail "the first run's capture changed"

# Asked to, it replaces them all, the numbered ones too.
touch "$work/stream-1.wav" "$work/stream-7.wav"
run KORVEX_VIRTUAL_CAPTURE="$capture" KORVEX_VIRTUAL_CAPTURE_REPLACE=1 --rate 20000
[[ -s $work/err ]] && fail "stderr: $(cat "$work/err")"
[[ $(soxi -r "$capture") == 20000 ]] || fail "not replaced: $(soxi "$capture")"
[[ -e $work/stream-1.wav || -e $work/stream-7.wav ]] && fail "an earlier run's numbered file was left"

# Two processes, one path: the second is refused even when replacing, and the first run's capture goes on.
rm -f "$capture"
(cd "$work" && exec env KORVEX_VIRTUAL_CAPTURE="$capture" "$cli" --seconds 60 >/dev/null 2>first.err) &
first=$!
for _ in $(seq 200); do (($(frames "$capture") > 0)) && break; sleep 0.05; done
(($(frames "$capture") > 0)) || fail "the first process's capture never began: $(cat "$work/first.err")"
run KORVEX_VIRTUAL_CAPTURE="$capture" KORVEX_VIRTUAL_CAPTURE_REPLACE=1
grep -qx "korvex virtual board: another capture is writing to \"$capture\"; capture is off" "$work/err" ||
  fail "the second process said: $(cat "$work/err")"
kill -TERM "$first"
wait "$first" || fail "the first process exited $?: $(cat "$work/first.err")"
first=''
(($(frames "$capture") >= 10000)) || fail "the first process's capture holds $(frames "$capture") frames"
echo "capture: the board is chosen, runs never mix, one process per path"
