#!/usr/bin/env bash
# Installs what is missing, builds the release preset with the benchmarks (warnings as errors) and runs
# them all, writing Google Benchmark JSON to build/bench.json; prints the figures that matter beside their
# baselines. Extra arguments go to the benchmark, e.g. --benchmark_filter=Synthesi.
# The streaming benchmarks run in real time for about two minutes; a busy machine shows in their figures.
# Then the window's wake-ups and CPU beside a plain peer of it (bench/plain_window) and the window of
# BENCH_BASELINE (a git revision; by default the last one that delivered the posts from a 5 ms timer),
# built in build/baseline, in turn for BENCH_WINDOW_ROUNDS rounds (3 by default), and the clean-rate ladder beside
# cyclictest (about six minutes; BENCH_RATE_RUNS runs of BENCH_RATE_SECONDS per rate, 3 and 3 by default).
# BENCH_ONLY=window or BENCH_ONLY=rate runs that part alone.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake --preset release -DDACSTREAM_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build --preset release --target dacstream_bench scope_bench start_offset_bench scpi_bench scpi_change_bench \
  clean_rate_run plain_stream_run dacstream plain_window
only=${BENCH_ONLY:-}

if [[ -z $only || $only == window ]]; then
  baseline=${BENCH_BASELINE:-9e09fee}
  rm -rf build/baseline-src
  mkdir -p build/baseline-src
  git archive "$baseline" | tar -x -C build/baseline-src
  cmake -S build/baseline-src -B build/baseline -G Ninja -DCMAKE_BUILD_TYPE=Release -DDACSTREAM_WITH_TESTS=OFF \
    -DDACSTREAM_WITH_BENCH=OFF >/dev/null
  cmake --build build/baseline --target dacstream
  echo "The window's voluntary context switches per second and CPU s per second, beside a plain peer's (before: $baseline)"
  WAKEUP_ROUNDS=${BENCH_WINDOW_ROUNDS:-3} bench/window_wakeups.sh plain=build/release/bin/plain_window \
    before=build/baseline/bin/dacstream after=build/release/bin/dacstream
fi
if [[ -z $only || $only == rate ]]; then
  bench/clean_rate.sh build/clean_rate.jsonl "${BENCH_RATE_RUNS:-3}" "${BENCH_RATE_SECONDS:-3}" \
    dacstream=build/release/bin/clean_rate_run plain=build/release/bin/plain_stream_run
fi
[[ -z $only ]] || exit 0
build/release/bin/dacstream_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out=build/bench.json --benchmark_out_format=json "$@"
# The scope's frame time, on Qt's offscreen platform.
QT_QPA_PLATFORM=offscreen build/release/bin/scope_bench --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_out=build/scope_bench.json --benchmark_out_format=json
# The SCPI server over loopback beside plain sockets.
build/release/bin/scpi_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out=build/scpi_bench.json --benchmark_out_format=json
if command -v python3 >/dev/null; then
  python3 bench/summarize.py build/bench.json build/scope_bench.json build/scpi_bench.json
fi
# Two boards' clocks started together, beside two starts one after another.
build/release/bin/start_offset_bench 1000
# A live FREQ change through the SCPI server, beside the generator's own part of it.
build/release/bin/scpi_change_bench 200
# The module's OutputStream.write beside play() of the same array, when the module is built.
if cmake --build --preset release --target dacstream_python >/dev/null 2>&1; then
  /usr/bin/python3 bench/output_stream_bench.py build/release 3
fi
echo "Results: build/bench.json, build/scope_bench.json, build/scpi_bench.json"
