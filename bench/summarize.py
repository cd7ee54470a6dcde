#!/usr/bin/env python3
"""Prints the benchmark figures that matter beside their baselines, from Google Benchmark JSON."""
import json
import sys


def main(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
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
    for name, r in sorted(medians.items()):
        if name.startswith("BM_StreamCost"):
            print(f"Stream at 125 kS/s, CPU s per stream-second: worker {r['worker_cpu_per_s']:.5f}, rest "
                  f"{r['rest_cpu_per_s']:.5f}, process {r['process_cpu_per_s']:.5f}; refill latency median "
                  f"{r['refill_us_median']:.1f} us, p99 {r['refill_us_p99']:.1f} us, max {r['refill_us_max']:.1f} us")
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
        print(f"Highest rate without underrun, {fifo}: {rate / 1e6:.2f} MS/s")
    for name, r in sorted(medians.items()):
        if name.startswith(("BM_Go/", "BM_Stop")):
            extra = f", until waiting {r['until_waiting_median_us']:.0f} us" if "until_waiting_median_us" in r else ""
            print(f"{name.split('/iterations')[0]}: median {r['median_us']:.0f} us, max {r['max_us']:.0f} us{extra}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build/bench.json")
