#!/usr/bin/python3
"""The module's cost of OutputStream.write beside play() of the same array, in one run: 1,024-frame
blocks of 4 channels at 48 kHz and at 1 MHz on the virtual board, each stream in a process of its own,
alternately. Reports the process's CPU per stream-second, and the longest a ticking Python thread went
unscheduled while the main thread sat in write() (or in play()'s wait(), the baseline): a write that held
the interpreter's lock while it waited would show there as a gap of its whole wait.

Usage: output_stream_bench.py BUILD_DIR [ROUNDS]   (Debian's /usr/bin/python3; the module from BUILD_DIR)
"""

import json
import os
import pathlib
import statistics
import subprocess
import sys

CASES = [(48000, 3.0), (1000000, 1.0)]  # frame rate, stream seconds
CHANNELS = 4
BLOCK = 1024

SCRIPT = """
import json, sys, threading, time
import numpy as np, dacstream
rate, seconds, how = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
frames = int(rate * seconds) // {block} * {block}
t = np.arange(frames)[:, None]
x = ((t * [1, 3, 5, 7]) % 60000 - 30000).astype(np.int16)
gaps, ticking = [0.0], [True]
def tick():
    last = time.perf_counter()
    while ticking[0]:
        time.sleep(0.0005)
        now = time.perf_counter()
        gaps[0] = max(gaps[0], now - last)
        last = now
ticker = threading.Thread(target=tick)
start_cpu = time.process_time()
ticker.start()
if how == "play":
    summary = dacstream.play(x, rate).wait()
else:
    with dacstream.OutputStream(rate, {channels}) as stream:
        for at in range(0, frames, {block}):
            stream.write(x[at:at + {block}])
    summary = stream.summary
ticking[0] = False
ticker.join()
cpu = time.process_time() - start_cpu
print(json.dumps({{"cpu": cpu, "seconds": frames / rate, "gap": gaps[0], "ended": summary.ended,
                  "underruns": summary.source["input_underruns"], "dry": summary.dry_wakeups}}))
""".format(block=BLOCK, channels=CHANNELS)


def run(env, rate, seconds, how):
    done = subprocess.run(["/usr/bin/python3", "-c", SCRIPT, str(rate), str(seconds), how], env=env,
                          capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        sys.exit(f"{how} at {rate}: {done.stderr}")
    return json.loads(done.stdout.strip().splitlines()[-1])


def main():
    build = pathlib.Path(sys.argv[1]).resolve()
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    env = {**os.environ, "PYTHONPATH": str(build / "lib" / "python3" / "dist-packages")}
    print(f"OutputStream.write of {BLOCK}-frame blocks x {CHANNELS} channels beside play() of the same "
          f"array, {rounds} rounds each, alternately")
    for rate, seconds in CASES:
        figures = {"play": [], "write": []}
        for _ in range(rounds):
            for how in ("play", "write"):
                figures[how].append(run(env, rate, seconds, how))
        for how, runs in figures.items():
            cpu = statistics.median(r["cpu"] / r["seconds"] for r in runs)
            gap = max(r["gap"] for r in runs) * 1000
            underruns = max(r["underruns"] for r in runs)
            dry = max(r["dry"] for r in runs)
            print(f"  {rate:>8} frames/s {how:>5}: CPU {cpu * 1000:7.1f} ms per stream-second (median), "
                  f"longest a Python thread waited {gap:6.2f} ms, input underruns {underruns}, "
                  f"dry wake-ups {dry}")


if __name__ == "__main__":
    main()
