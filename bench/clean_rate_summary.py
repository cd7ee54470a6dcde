#!/usr/bin/env python3
"""Prints the clean-rate ladder of bench/clean_rate.sh: per FIFO, source and rate, each run's dry wake-ups
and underruns, and where its wake-ups' time went; then the highest clean rate beside the machine's limit."""
import json
import statistics
import sys
from collections import defaultdict


def main(path):
    runs = [json.loads(line) for line in open(path) if line.strip()]
    for build in dict.fromkeys(r.get("build", "") for r in runs):
        if build:
            print(f"== {build}")
        summarize([r for r in runs if r.get("build", "") == build])


def summarize(runs):
    by_rate = defaultdict(list)
    for r in runs:
        by_rate[(r["fifo"], r["source"], r["samples_per_s"])].append(r)
    for fifo in sorted({r["fifo"] for r in runs}, reverse=True):
        level = fifo // 4
        machine = statistics.median(r["machine_wake_us_p999"] for r in runs if r["fifo"] == fifo)
        limit = level / (machine * 1e-6)
        print(f"FIFO {fifo} words, almost-empty level {level}: the machine's p99.9 wake-up (median of "
              f"{sum(r['fifo'] == fifo for r in runs)} cyclictest runs) {machine:.0f} us, limit {limit / 1e6:.2f} MS/s")
        for source in ("cosine", "player"):
            best = 0
            through = 0  # the highest rate with every rate up to it clean
            broken = False
            print(f"  {source}: {'MS/s':>6} {'dry wake-ups':>14} {'underruns':>22} {'clean':>5} "
                  f"{'wait late p50/p99':>17} {'1st write p50/p99':>17} {'machine p99.9':>15}")
            for (f, s, rate), group in sorted(by_rate.items()):
                if f != fifo or s != source:
                    continue
                clean = sum(r["dry_wakeups"] == 0 for r in group) * 2 > len(group)
                if clean:
                    best = max(best, rate)
                    if not broken:
                        through = rate
                else:
                    broken = True
                late = statistics.median(r["wait_return_late_us_p50"] for r in group)
                late99 = statistics.median(r["wait_return_late_us_p99"] for r in group)
                first = statistics.median(r["first_write_us_p50"] for r in group)
                first99 = statistics.median(r["first_write_us_p99"] for r in group)
                dry = ",".join(str(r["dry_wakeups"]) for r in group)
                under = ",".join(str(r["underruns"]) for r in group)
                mach = ",".join(f"{r['machine_wake_us_p999']}" for r in group)
                print(f"  {'':{len(source)}}  {rate / 1e6:6.2f} {dry:>14} {under:>22} {'yes' if clean else 'no':>5} "
                      f"{late:8.1f}/{late99:<8.1f} {first:8.1f}/{first99:<8.1f} {mach:>15}")
            print(f"  {source}: highest clean rate {best / 1e6:.2f} MS/s = {best / limit:.2f} x the limit (goal >= 0.8); "
                  f"clean at every rate up to {through / 1e6:.2f} MS/s = {through / limit:.2f} x")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build/clean_rate.jsonl")
