#!/usr/bin/env bash
# Draws a capture of the virtual board (KORVEX_VIRTUAL_CAPTURE) as a PNG: its four channels, one panel
# each, against time in milliseconds, in full scale (code 65535 is +1, code 0 is -1).
# Usage: plot-capture.sh FILE.wav [OUT.png]   (OUT.png defaults to FILE.png)
# Needs sox (reads the WAV file) and gnuplot (Debian: sox gnuplot-nox).
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $(basename "$0") FILE.wav [OUT.png]" >&2
  exit 2
fi
input=$1
output=${2:-${input%.*}.png}
for tool in sox gnuplot; do
  command -v "$tool" >/dev/null || { echo "$(basename "$0"): $tool is missing (Debian: sox gnuplot-nox)" >&2; exit 1; }
done
[[ -r $input ]] || { echo "$(basename "$0"): cannot read $input" >&2; exit 1; }

channels=$(soxi -c "$input")
rate=$(soxi -r "$input")
frames=$(soxi -s "$input")
if [[ $channels -ne 4 ]]; then
  echo "$(basename "$0"): $input has $channels channels, not the 4 of a capture" >&2
  exit 1
fi
if [[ $frames -eq 0 ]]; then
  echo "$(basename "$0"): $input holds no frames" >&2
  exit 1
fi

data=$(mktemp)
trap 'rm -f "$data"' EXIT
# sox writes one line per frame: the time in seconds, then each channel in full scale.
sox "$input" -t dat - | grep -v '^;' >"$data"

gnuplot <<GNUPLOT
set terminal pngcairo size 900,640 font "DejaVu Sans,9"
set output "$output"
set multiplot layout 4,1 title "$(basename "$input"): $frames frames at $rate words/s" margins 0.09,0.98,0.08,0.93 spacing 0,0.02
set yrange [-1.1:1.1]
set autoscale xfix
set ytics 1
set grid
set key off
do for [ch=0:3] {
  set ylabel sprintf("channel %d", ch)
  if (ch < 3) { set format x ""; unset xlabel } else { set format x "%g"; set xlabel "time (ms)" }
  plot "$data" using (\$1*1000):(column(ch+2)) with lines linecolor ch+1
}
unset multiplot
GNUPLOT
echo "$output"
