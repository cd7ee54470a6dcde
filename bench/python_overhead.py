#!/usr/bin/python3
"""The Python module's cost beside dacstream-cli's: the same stream (10 s at 125 kS/s on the virtual
board), run by each in a process of its own, alternately, in one run. Reports the streaming thread's CPU
and the whole process's per stream-second, read from /proc/PID/task/*/schedstat while the process runs,
and the module's thread that delivers the engine's notifications (dacstream-cli delivers them on its main
thread) on its own.

Usage: python_overhead.py BUILD_DIR [ROUNDS]   (Debian's /usr/bin/python3; the module from BUILD_DIR)
"""

import json
import os
import pathlib
import statistics
import subprocess
import sys
import time

SECONDS = 10
RATE = 125000


def cpu_seconds(task):
    """Time a thread has spent on a CPU, in nanoseconds from its schedstat; None once it is gone."""
    try:
        return int((task / "schedstat").read_text().split()[0]) / 1e9
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return None


# The module's delivery thread, by the name it gives itself.
DELIVERY_THREAD = "dacstream-post"


def thread_name(task):
    try:
        return (task / "comm").read_text().strip()
    except (FileNotFoundError, ProcessLookupError):
        return None


def watch(args, env):
    """Runs args; samples its threads' CPU time every 50 ms. Returns (worker CPU, delivery thread CPU,
    process CPU, summary)."""
    process = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, text=True)
    threads, names = {}, {}
    while process.poll() is None:
        for task in pathlib.Path(f"/proc/{process.pid}/task").glob("*"):
            value = cpu_seconds(task)
            if value is not None:
                threads[int(task.name)] = value
                names.setdefault(int(task.name), thread_name(task))
        time.sleep(0.05)
    out = process.stdout.read()
    if process.returncode != 0:
        sys.exit(f"{args[0]} exited {process.returncode}")
    # Besides the main thread and the module's delivery thread, the one thread either starts is the
    # engine's streaming thread. The last 50 ms of each thread go unseen, the same for both.
    delivery = sum(value for tid, value in threads.items() if names.get(tid) == DELIVERY_THREAD)
    worker = sum(value for tid, value in threads.items()
                 if tid != process.pid and names.get(tid) != DELIVERY_THREAD)
    return worker, delivery, sum(threads.values()), json.loads(out.strip().splitlines()[-1])


def main():
    build = pathlib.Path(sys.argv[1]).resolve()
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 2
    env = {**os.environ, "PYTHONPATH": str(build / "lib" / "python3" / "dist-packages")}
    cli = [str(build / "bin" / "dacstream-cli"), "--rate", str(RATE), "--seconds", str(SECONDS), "--json"]
    module = ["/usr/bin/python3", "-c",
              "import json, time, dacstream\n"
              f"with dacstream.Stream(rate={RATE}) as s:\n"
              f"    time.sleep({SECONDS})\n"
              "print(json.dumps(s.stop().as_dict()))\n"]
    figures = {"dacstream-cli": [], "python module": []}
    for _ in range(rounds):
        for name, args in (("dacstream-cli", cli), ("python module", module)):
            worker, delivery, total, summary = watch(args, env)
            seconds = summary["seconds"]
            figures[name].append((worker / seconds, delivery / seconds, total / seconds,
                                  summary["dry_wakeups"]))
    print(f"{SECONDS} s at {RATE} words/s, {rounds} rounds each, alternating (CPU seconds per stream-second):")
    for name, rows in figures.items():
        workers, deliveries, totals, dry = zip(*rows)
        print(f"  {name:14} worker {statistics.median(workers) * 1000:6.2f} ms/s   "
              f"delivery thread {statistics.median(deliveries) * 1000:5.2f} ms/s   "
              f"process {statistics.median(totals) * 1000:6.2f} ms/s   dry wake-ups {max(dry)}")


if __name__ == "__main__":
    main()
