#!/usr/bin/env python3
"""Samples one process's threads until it ends or gets SIGTERM, then prints,
per thread, the CPU time (user + system) and the context switches (each a
wake-up or a preemption) over the sampled interval, busiest first.

    scripts/thread-cpu.py PID

A thread that ends before the last sample keeps what its last sample saw; a
thread that starts after the first counts from zero.
"""
import os
import signal
import sys
import time

SAMPLE_INTERVAL_S = 0.1


def read_threads(pid):
    """{tid: (name, cpu_ticks, voluntary, involuntary)} or None once the process is gone."""
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return None
    threads = {}
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                stat = f.read()
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                status = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1 : stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2 :].split()
        switches = {"voluntary_ctxt_switches": 0, "nonvoluntary_ctxt_switches": 0}
        for line in status.splitlines():
            key, _, value = line.partition(":")
            if key in switches:
                switches[key] = int(value)
        threads[tid] = (name, int(fields[11]) + int(fields[12]), switches["voluntary_ctxt_switches"],
                        switches["nonvoluntary_ctxt_switches"])
    return threads


def main():
    pid = sys.argv[1]
    stopping = False

    def stop(*_):
        nonlocal stopping
        stopping = True

    signal.signal(signal.SIGTERM, stop)
    hz = os.sysconf("SC_CLK_TCK")
    started = time.monotonic()
    first = read_threads(pid) or {}
    last = dict(first)
    while not stopping:
        time.sleep(SAMPLE_INTERVAL_S)
        now = read_threads(pid)
        if now is None:
            break
        last.update(now)
    elapsed = time.monotonic() - started
    rows = []
    for tid, (name, cpu, voluntary, involuntary) in last.items():
        _, cpu0, voluntary0, involuntary0 = first.get(tid, (name, 0, 0, 0))
        rows.append(((cpu - cpu0) / hz, tid, name, voluntary - voluntary0, involuntary - involuntary0))
    rows.sort(reverse=True)
    print(f"threads over {elapsed:.2f} s:")
    for cpu, tid, name, voluntary, involuntary in rows:
        if cpu == 0 and voluntary + involuntary < 10:
            continue
        print(f"  {tid:>8} {name:<16} {100 * cpu / elapsed:5.2f} % of one core, "
              f"{(voluntary + involuntary) / elapsed:6.1f} switches/s ({voluntary} voluntary, {involuntary} involuntary)")


if __name__ == "__main__":
    main()
