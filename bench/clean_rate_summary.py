#!/usr/bin/env python3
"""Prints the clean-rate ladder of bench/clean_rate.sh: per build, FIFO, source and rate, each run's
underruns and dry wake-ups and where its wake-ups' time went, with the load as the runs began; then per
source and FIFO the highest clean rate of each build beside the machine's limit. The limit is measured by
the cyclictests beside every build's runs: of the FIFO's runs, and of the source's runs alone, which took
their turns in the same minutes (the machine's wake-ups differ by the minute, however light its load)."""
import json
import statistics
import sys
from collections import defaultdict

SOURCES = ("cosine", "generator", "player")


def clean(group):
    """Most runs had no underrun."""
    return sum(r["underruns"] == 0 for r in group) * 2 > len(group)


def limit_of(runs, fifo, source=None):
    machine = statistics.median(r["machine_wake_us_p999"] for r in runs
                                if r["fifo"] == fifo and source in (None, r["source"]))
    return machine, (fifo // 4) / (machine * 1e-6)


def ladder(runs):
    """(fifo, source, rate) -> runs"""
    by_rate = defaultdict(list)
    for r in runs:
        by_rate[(r["fifo"], r["source"], r["samples_per_s"])].append(r)
    return by_rate


def highest(by_rate, fifo, source):
    best = 0
    for (f, s, rate), group in by_rate.items():
        if f == fifo and s == source and clean(group):
            best = max(best, rate)
    return best


def through(by_rate, fifo, source):
    """The highest rate with every rate of the ladder up to it clean."""
    best = 0
    for (f, s, rate), group in sorted(by_rate.items()):
        if f == fifo and s == source:
            if not clean(group):
                break
            best = rate
    return best


def summarize(runs, everyone):
    by_rate = ladder(runs)
    for fifo in sorted({r["fifo"] for r in runs}, reverse=True):
        machine, limit = limit_of(everyone, fifo)
        print(f"FIFO {fifo} words, almost-empty level {fifo // 4}: the machine's p99.9 wake-up (median of "
              f"{sum(r['fifo'] == fifo for r in everyone)} cyclictest runs) {machine:.0f} us, limit {limit / 1e6:.2f} MS/s")
        for source in SOURCES:
            if not any(f == fifo and s == source for f, s, _ in by_rate):
                continue
            print(f"  {source}: {'MS/s':>6} {'underruns':>22} {'dry':>8} {'clean':>5} {'late p99/max':>13} "
                  f"{'1st read p99':>12} {'1st write p50/p99':>17} {'refill p99':>10} {'machine p99/p99.9':>24} {'load':>14}")
            for (f, s, rate), group in sorted(by_rate.items()):
                if f != fifo or s != source:
                    continue
                med = lambda key: statistics.median(r[key] for r in group)
                under = ",".join(str(r["underruns"]) for r in group)
                dry = ",".join(str(r["dry_wakeups"]) for r in group)
                mach = ",".join(f"{r['machine_wake_us_p99']}/{r['machine_wake_us_p999']}" for r in group)
                load = ",".join(f"{r['load1']:.1f}" for r in group)
                print(f"  {'':{len(source)}}  {rate / 1e6:6.2f} {under:>22} {dry:>8} {'yes' if clean(group) else 'no':>5} "
                      f"{med('wait_return_late_us_p99'):6.0f}/{med('wait_return_late_us_max'):<6.0f} "
                      f"{med('first_read_us_p99'):12.1f} {med('first_write_us_p50'):8.1f}/{med('first_write_us_p99'):<8.1f} "
                      f"{med('refill_us_p99'):10.1f} {mach:>24} {load:>14}")
            best = highest(by_rate, fifo, source)
            _, own = limit_of(everyone, fifo, source)
            every = through(by_rate, fifo, source)
            print(f"  {source}: highest clean rate {best / 1e6:.2f} MS/s = {best / limit:.2f} x the limit, "
                  f"{best / own:.2f} x its runs' limit of {own / 1e6:.2f} MS/s; clean at every rate up to "
                  f"{every / 1e6:.2f} MS/s")


def main(path):
    runs = [json.loads(line) for line in open(path) if line.strip()]
    builds = list(dict.fromkeys(r.get("build", "") for r in runs))
    for build in builds:
        print(f"== {build}")
        summarize([r for r in runs if r.get("build", "") == build], runs)
    print("\nsource     FIFO   limit MS/s (its runs)  "
          + "  ".join(f"{b + ' highest':>16} {'x limit':>7} {'(its)':>6} {'all up to':>9}" for b in builds)
          + "   load (median)")
    ladders = {b: ladder([r for r in runs if r.get("build", "") == b]) for b in builds}
    for fifo in sorted({r["fifo"] for r in runs}, reverse=True):
        _, limit = limit_of(runs, fifo)
        for source in SOURCES:
            if not any(r["fifo"] == fifo and r["source"] == source for r in runs):
                continue
            _, own = limit_of(runs, fifo, source)
            cells = []
            for b in builds:
                best = highest(ladders[b], fifo, source)
                cells.append(f"{best / 1e6:16.2f} {best / limit:7.2f} {best / own:6.2f} "
                             f"{through(ladders[b], fifo, source) / 1e6:9.2f}")
            load = statistics.median(r["load1"] for r in runs if r["fifo"] == fifo and r["source"] == source)
            print(f"{source:10} {fifo:5} {limit / 1e6:11.2f} ({own / 1e6:5.2f})   " + "  ".join(cells) + f"   {load:.1f}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build/clean_rate.jsonl")
