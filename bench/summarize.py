#!/usr/bin/env python3
"""Prints the benchmark figures that matter beside their baselines, from Google Benchmark JSON."""
import json
import sys


def main(paths):
    runs = []
    for path in paths:
        with open(path) as f:
            runs += json.load(f)["benchmarks"]
    # Medians where there were repetitions, the single run otherwise.
    medians = {r["run_name"]: r for r in runs if r.get("aggregate_name") == "median"}
    for r in runs:
        if r.get("run_type") == "iteration" and r["run_name"] not in medians:
            medians[r["run_name"]] = r

    def get(name, key):
        r = medians.get(name)
        return r.get(key) if r else None

    print("Synthesis, ns per word (CPU time; median)")
    print(f"{'n':>6} {'production':>11} {'plain':>9} {'floor':>7} {'plain/prod':>10} {'prod/floor':>10} {'fallback':>9}")
    for n in (4, 1024, 8192, 65536):
        fast = get(f"BM_SynthesizeWords/{n}", "ns_per_word")
        plain = get(f"BM_PlainSynthesis/{n}", "ns_per_word")
        floor = get(f"BM_StoreFloor/{n}", "ns_per_word")
        rate = get(f"BM_SynthesizeWords/{n}", "fallback_rate")
        if None in (fast, plain, floor):
            continue
        print(f"{n:>6} {fast * 1e9:>11.2f} {plain * 1e9:>9.1f} {floor * 1e9:>7.3f} {plain / fast:>10.1f} "
              f"{fast / floor:>10.1f} {rate:>9.2e}")
    for name, r in sorted(medians.items()):
        if name.startswith("BM_SynthesizeWordsAt/"):
            plain = get(name.replace("SynthesizeWordsAt", "PlainSynthesisAt"), "ns_per_word")
            print(f"  {name[len('BM_SynthesizeWordsAt/'):]}: {r['ns_per_word'] * 1e9:.2f} ns per word, "
                  f"plain {plain * 1e9:.1f} ({plain / r['ns_per_word']:.1f}x), fallback rate "
                  f"{r['fallback_rate']:.2e}")
    for name, r in sorted(medians.items()):
        if name.startswith("BM_RefillFIFO/"):
            print(f"{name}: {r['ns_per_word'] * 1e9:.2f} ns per word")
        if name.startswith("BM_WriteTimesLockHold"):
            print(f"Lock hold of a 16,777,216-word Write x: {r['real_time']:.0f} ms")
    for n in (6144, 8192):
        plain = get(f"BM_RefillTapCost/{n}", "untapped_us")
        tapped = get(f"BM_RefillTapCost/{n}", "tapped_us")
        copy = get(f"BM_WordTapWrite/{n}", "real_time")
        if None in (plain, tapped, copy):
            continue
        print(f"Refill of {n} words: {plain:.1f} us without the scope's tap, {tapped:.1f} us with it "
              f"({(tapped - plain) / plain * 100:+.1f} %); the tap's copy alone {copy:.2f} us "
              f"({copy / plain * 100:.1f} % of the refill)")
    for n in (1000, 125000):
        frame = get(f"BM_ScopeFrame/{n}", "real_time")
        decimate = get(f"BM_ScopeDecimate/{n}", "real_time")
        if None in (frame, decimate):
            continue
        print(f"Scope frame at a span of {n} words: {frame / 1000:.2f} ms (decimation {decimate / 1000:.3f} ms)")
    machine = medians.get("BM_MachineWakeup/iterations:1/repeats:1/manual_time")
    if machine:
        print(f"Machine wake-up latency (SCHED_FIFO {'granted' if machine['realtime'] else 'refused'}, "
              f"clock_nanosleep every 1 ms for 5 s): p50 {machine['wake_us_p50']:.1f} us, p99 "
              f"{machine['wake_us_p99']:.1f} us, p99.9 {machine['wake_us_p999']:.1f} us, max "
              f"{machine['wake_us_max']:.1f} us")
    board = medians.get("BM_BoardWakeup/iterations:1/repeats:1/manual_time")
    if board:
        print(f"Virtual board's interrupt wait against clock_nanosleep to the same instant, 1 ms ahead, taken in "
              f"turns (SCHED_FIFO {'granted' if board['realtime'] else 'refused'}): board p50 "
              f"{board['board_us_p50']:.1f} us, p99 {board['board_us_p99']:.1f}, p99.9 {board['board_us_p999']:.1f}; "
              f"sleep p50 {board['sleep_us_p50']:.1f} us, p99 {board['sleep_us_p99']:.1f}, p99.9 "
              f"{board['sleep_us_p999']:.1f}")
    figures = get("BM_MarginFigures", "ns_per_wakeup")
    for name, r in sorted(medians.items()):
        if name.startswith("BM_StreamCost"):
            fifo = name.split("/")[1]
            print(f"Stream at 125 kS/s, {fifo}, CPU s per stream-second: worker {r['worker_cpu_per_s']:.5f}, rest "
                  f"{r['rest_cpu_per_s']:.5f}, process {r['process_cpu_per_s']:.5f}; refill latency (probe) median "
                  f"{r['refill_us_median']:.1f} us, p99 {r['refill_us_p99']:.1f} us, max {r['refill_us_max']:.1f} us")
            print(f"  engine's own figures: refill p50 {r['engine_refill_us_p50']:.0f} us, p99 "
                  f"{r['engine_refill_us_p99']:.0f} us, max {r['engine_refill_us_max']:.1f} us; closest to empty "
                  f"{r['engine_margin_min_words']:.0f} words (probe {r['probe_margin_min_words']:.0f}); measured rate "
                  f"{r['measured_rate_error_ppm']:+.2f} ppm over {r['measured_seconds']:.1f} s")
            print(f"  virtual board's wake-up latency (crossing to the fill read, to a word): median "
                  f"{r['wake_us_median']:.0f} us, p99 {r['wake_us_p99']:.0f} us, p99.9 {r['wake_us_p999']:.0f} us, "
                  f"max {r['wake_us_max']:.0f} us")
            print(f"  minor page faults of the streaming thread: {r['minor_faults']:.0f} in "
                  f"{r['bursts']:.0f} refills ({r['faults_per_refill']:.3f} per refill)")
            if figures is not None and r["worker_cpu_per_s"] > 0:
                share = figures * r["wakeups_per_s"] / r["worker_cpu_per_s"] * 100  # figures: seconds per wake-up
                print(f"  cost of the margin figures: {figures * 1e9:.0f} ns per wake-up x "
                      f"{r['wakeups_per_s']:.1f} wake-ups/s = {share:.3f} % of the worker's CPU (goal <= 2 %)")
    for name, r in sorted(medians.items()):
        if name.startswith("BM_SourceCost/"):
            source = "played 4-ch file" if "/played:1/" in name else "cosine synthesis"
            print(f"{source} at {r['samples_per_s'] / 1e6:.3f} MS/s: worker {r['worker_cpu_per_s']:.5f} CPU s per "
                  f"stream-second, rest (the reader while playing) {r['rest_cpu_per_s']:.5f}; refill median "
                  f"{r['refill_us_median']:.1f} us, p99 {r['refill_us_p99']:.1f} us; underruns {r['underruns']:.0f}")
    best = {}
    for name, r in sorted(medians.items()):
        if name.startswith("BM_SustainedRate/"):
            fifo = name.split("/")[1]
            ok = r["underruns"] == 0
            print(f"{name.split('/iterations')[0]}: {r['samples_per_s'] / 1e6:.2f} MS/s, underruns "
                  f"{r['underruns']:.0f}, wake-up median {r['wake_us_median']:.0f} us p99 "
                  f"{r['wake_us_p99']:.0f} us max {r['wake_us_max']:.0f} us, refill median "
                  f"{r['refill_us_median']:.0f} us max {r['refill_us_max']:.0f} us, budget {r['budget_us']:.0f} us")
            if ok:
                best[fifo] = max(best.get(fifo, 0), r["samples_per_s"])
    for fifo, rate in best.items():
        line = f"Highest rate without underrun, {fifo}: {rate / 1e6:.2f} MS/s"
        if machine and machine["wake_us_p999"] > 0:
            level = int(fifo.split(":")[1]) / 4
            limit = level / (machine["wake_us_p999"] * 1e-6)
            line += (f"; the machine's limit, almost-empty level {level:.0f} words / p99.9 wake-up "
                     f"{machine['wake_us_p999']:.0f} us = {limit / 1e6:.2f} MS/s; ratio {rate / limit:.2f} (one run per rate; the clean-rate ladder below repeats them)")
        print(line)
    for name, r in sorted(medians.items()):
        if name.startswith(("BM_Go/", "BM_Stop")):
            extra = f", until waiting {r['until_waiting_median_us']:.0f} us" if "until_waiting_median_us" in r else ""
            print(f"{name.split('/iterations')[0]}: median {r['median_us']:.0f} us, max {r['max_us']:.0f} us{extra}")
    for name, r in sorted(medians.items()):
        if name.startswith("BM_IdnRoundTrip"):
            print(f"*IDN? round trip over loopback: p50 {r['scpi_p50_us']:.1f} us, p99 {r['scpi_p99_us']:.1f} us; "
                  f"plain request and answer of the same sizes p50 {r['plain_p50_us']:.1f} us, p99 "
                  f"{r['plain_p99_us']:.1f} us; ratio p50 {r['scpi_p50_us'] / r['plain_p50_us']:.2f} (goal <= 1.5)")
        if name.startswith("BM_ArbitraryUpload"):
            print(f"DATA:ARB upload of 16,777,216 samples: {r['scpi_MBps']:.0f} MB/s; plain socket sink "
                  f"{r['plain_MBps']:.0f} MB/s; ratio {r['scpi_MBps'] / r['plain_MBps']:.2f} (goal >= 0.5)")


if __name__ == "__main__":
    main(sys.argv[1:] or ["build/bench.json"])
