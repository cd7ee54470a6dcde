#!/usr/bin/env bash
# Installs what is missing, builds the release preset with the benchmarks (warnings as errors) and runs
# them all, writing Google Benchmark JSON to build/bench.json; prints the figures that matter beside their
# baselines. Extra arguments go to the benchmark, e.g. --benchmark_filter=Synthesi.
# The streaming benchmarks run in real time for about two minutes; a busy machine shows in their figures.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake --preset release -DDACSTREAM_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build --preset release --target dacstream_bench scope_bench start_offset_bench
build/release/bin/dacstream_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out=build/bench.json --benchmark_out_format=json "$@"
# The scope's frame time, on Qt's offscreen platform.
QT_QPA_PLATFORM=offscreen build/release/bin/scope_bench --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_out=build/scope_bench.json --benchmark_out_format=json
if command -v python3 >/dev/null; then
  python3 bench/summarize.py build/bench.json build/scope_bench.json
fi
# Two boards' clocks started together, beside two starts one after another.
build/release/bin/start_offset_bench 1000
# The module's OutputStream.write beside play() of the same array, when the module is built.
if cmake --build --preset release --target dacstream_python >/dev/null 2>&1; then
  /usr/bin/python3 bench/output_stream_bench.py build/release 3
fi
echo "Results: build/bench.json, build/scope_bench.json"
