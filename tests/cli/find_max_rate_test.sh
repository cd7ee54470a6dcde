#!/usr/bin/env bash
# --find-max-rate on the virtual board, in real time with short runs and wide margins: the table's shape and
# its verdict lines, the JSON's keys, a missing board, and a stop signal mid-search that ends it the normal
# way with what was measured. Usage: find_max_rate_test.sh DACSTREAM_CLI
set -uo pipefail
cli=$1
work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The table: its header, then a row per rate, rising from 125000, each with eight columns and a verdict,
# then the highest clean rate and the recommendation (125000 words/s is clean on any machine that runs CI),
# and the machine's wake-up and limit.
"$cli" --find-max-rate --find-runs 1 --find-seconds 0.1 >"$work/out" 2>"$work/err"
status=$?
[[ $status == 0 ]] || fail "table: status $status; stderr: $(cat "$work/err")"
[[ $(head -1 "$work/out") == "   words/s  runs  clean  dry wake-ups  closest margin  refill p99  machine p99.9" ]] ||
  fail "table: header $(head -1 "$work/out")"
rows=$(grep -cE '^ *[0-9]+ +1 +[01] +[0-9]+ +([0-9.]+ us|-) +([0-9.]+ us|-) +[0-9.]+ us +(clean|underruns)$' \
  "$work/out")
lines=$(wc -l <"$work/out")
((rows >= 2 && rows == lines - 5)) || fail "table: $rows rows in $lines lines: $(cat "$work/out")"
first=$(sed -n 2p "$work/out" | awk '{print $1}')
[[ $first == 125000 ]] || fail "table: first rate $first"
sorted=$(sed -n "2,$((rows + 1))p" "$work/out" | awk '{print $1}')
[[ $sorted == "$(sort -n <<<"$sorted")" ]] || fail "table: rates not rising: $sorted"
grep -qE '^highest clean rate: [0-9]+ words/s$' "$work/out" || fail "table: no highest clean rate"
grep -qE '^recommended rate: [0-9]+ words/s$' "$work/out" || fail "table: no recommendation"
grep -qE "^machine's wake-up p99.9: [0-9.]+ us \(the median of $rows runs; a sleeper (at|as a normal thread)" \
  "$work/out" || fail "table: no machine's wake-up"
grep -qE "^machine's limit: [0-9]+ words/s \(almost-empty level 2048 words, a quarter of the 8192-word FIFO, / [0-9.]+ us\); the highest clean rate is [0-9.]+ of it$" \
  "$work/out" || fail "table: no machine's limit"

# JSON: one object with every key, a rate object per rate.
"$cli" --find-max-rate --find-runs 1 --find-seconds 0.1 --json >"$work/json" 2>"$work/err"
status=$?
[[ $status == 0 ]] || fail "json: status $status; stderr: $(cat "$work/err")"
python3 - "$work/json" <<'PY' || fail "json: $(cat "$work/json")"
import json, sys
found = json.load(open(sys.argv[1]))
assert list(found) == ["board", "base_clock", "runs_per_rate", "run_seconds", "rates", "highest_clean_rate",
                       "recommended_rate", "stopped", "failed", "source", "machine"], list(found)
assert found["source"] == "cosine" and found["failed"] is None
assert found["rates"] and found["rates"][0]["rate"] == 125000 and found["stopped"] is False
for rate in found["rates"]:
    assert list(rate) == ["rate", "runs", "clean_runs", "clean", "dry_wakeups", "closest_margin_us",
                          "refill_p99_us", "machine_wake_p999_us", "skipped"], list(rate)
    assert rate["machine_wake_p999_us"] >= 1 and rate["skipped"] is None
machine = found["machine"]
assert machine["runs"] == len(found["rates"]) and machine["wake_p999_us"] >= 1, machine
assert abs(machine["limit_rate"] - 2048 / (machine["wake_p999_us"] * 1e-6)) < 1e-6 * machine["limit_rate"]
assert found["recommended_rate"] <= found["highest_clean_rate"]
PY

# A board that is not there: status 3, nothing on stdout.
"$cli" --find-max-rate --board 7 >"$work/out" 2>"$work/err"
status=$?
[[ $status == 3 && ! -s $work/out ]] || fail "missing board: status $status, stdout $(cat "$work/out")"

# SIGINT in the first rate's runs ends the search at once the normal way: status 0, what it has, stopped.
env --default-signal=INT "$cli" --find-max-rate --find-runs 5 --find-seconds 1 --json >"$work/out" \
  2>"$work/err" &
pid=$!
for _ in $(seq 300); do
  [[ $(ls "/proc/$pid/task" 2>/dev/null | wc -l) -ge 2 ]] && break
  sleep 0.1
done
sleep 0.3
kill -INT "$pid"
if ! timeout 30 tail --pid="$pid" -f /dev/null; then
  kill -KILL "$pid"
  fail "SIGINT: the search did not end within 30 s"
fi
wait "$pid"
status=$?
pid=
[[ $status == 0 ]] || fail "SIGINT: status $status; stderr: $(cat "$work/err")"
grep -q '"stopped":true' "$work/out" || fail "SIGINT: $(cat "$work/out")"
grep -q 'search stopped by a stop request' "$work/err" || fail "SIGINT: stderr $(cat "$work/err")"

((failures == 0)) && echo "find_max_rate_test: all passed"
exit $((failures > 0))
