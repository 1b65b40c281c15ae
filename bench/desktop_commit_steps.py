#!/usr/bin/env python3
"""The commit -> field figure of a desktop measurement, commit by commit.

  scripts/measure-desktop-latency.sh --build build/release --dictations 12 --work WORK
  bench/desktop_commit_steps.py WORK

From the run's program.log (the program's own lines, stamped to the
millisecond) and gtk_field's field-changes.log (microseconds), as the run's
own figure takes them: each typed commit from its "COMMIT <id>" line to the
first change of the view by which it grew by the commit's length less one;
commits that ran an action command are left out. The commits are split by
whether the plan typed a spoken mark before the text had landed (an
"Executing built-in command" line before it: the keys, then their 12 ms
pause, then the next paste): alone (the commit is the mark), first (the
field's first change is the mark) or between two phrases; for a mark typed first the steps are timed: the
mark's call, its landing, its call's answer ("Built-in command executed
successfully"), the phrase in the field.
"""
import base64
import datetime
import re
import statistics
import sys

HEAD = re.compile(r"^\S+ +(INFO|DEBUG|WARNING|ERROR)\s+(\d\d):(\d\d):(\d\d)\.(\d\d\d) \[(\w+)\]")


def percentile(values, percent):
    ordered = sorted(values)
    if not ordered:
        return 0.0
    rank = (len(ordered) - 1) * percent / 100.0
    low = int(rank)
    high = min(low + 1, len(ordered) - 1)
    return ordered[low] + (ordered[high] - ordered[low]) * (rank - low)


def main(work):
    changes = []
    with open(work + "/field-changes.log") as log:
        for line in log:
            parts = line.split()
            if len(parts) >= 2 and parts[1] == "view":
                text = base64.b64decode(parts[2]).decode() if len(parts) > 2 else ""
                changes.append((int(parts[0]), len(text)))
    if not changes:
        sys.exit("no change of the view in " + work)
    day = datetime.datetime.fromtimestamp(changes[0][0] / 1e6).date()
    entries = []
    stamp = None
    with open(work + "/program.log", encoding="utf-8", errors="replace") as log:
        for line in log:
            found = HEAD.match(line)
            if found:
                h, m, s, ms = map(int, found.group(2, 3, 4, 5))
                at = datetime.datetime.combine(day, datetime.time(h, m, s, ms * 1000)).timestamp() * 1e6
                stamp = (at, found.group(6))
            elif stamp and line.startswith("   "):
                entries.append((stamp[0], stamp[1], line.strip()))
    actions = set()
    commits = []
    for at, tag, text in entries:
        action = re.search(r"disqualified from reconcile: commit (k_\w+) executed action command", text)
        if action:
            actions.add(action.group(1))
        commit = re.match(r"COMMIT (k_\w+): .* \((\d+) chars", text) if tag == "Corvane" else None
        if commit:
            commits.append((at, commit.group(1), int(commit.group(2))))
    plain, alone, marked, between, steps = [], [], [], [], []
    for at, cid, chars in commits:
        if cid in actions or chars <= 0:
            continue
        grown = max(chars - 1, 1)
        before = 0
        k = 0
        while k < len(changes) and changes[k][0] < at:
            before = changes[k][1]
            k += 1
        first_change = changes[k] if k < len(changes) else None
        landed = None
        while k < len(changes):
            if changes[k][1] - before >= grown:
                landed = changes[k][0]
                break
            k += 1
        if landed is None:
            continue
        figure = (landed - at) / 1000.0
        window = [(t, tag, text) for t, tag, text in entries if at <= t <= landed + 1000]
        mark_start = next((t for t, tag, text in window if text.startswith("Executing built-in command")), None)
        mark_done = next((t for t, tag, text in window if text.startswith("Built-in command executed")), None)
        if mark_start is None or mark_start > landed:
            plain.append(figure)
            continue
        if chars <= 2:
            alone.append(figure)
            continue
        # The mark went in first when the field's first change after the
        # commit grew it by the mark alone; else text came before it.
        if first_change is None or first_change[1] - before > 2:
            between.append(figure)
            continue
        marked.append(figure)
        steps.append(((mark_start - at) / 1000.0, (first_change[0] - at) / 1000.0,
                      ((mark_done or landed) - at) / 1000.0, figure))
    every = plain + alone + marked + between
    print(f"inject.commit -> its text in the GTK field (n={len(every)}): p50 {percentile(every, 50):.1f} ms, "
          f"p99 {percentile(every, 99):.1f} ms, max {max(every):.1f} ms")
    if plain:
        print(f"  text only (n={len(plain)}): p50 {percentile(plain, 50):.1f} ms, p99 {percentile(plain, 99):.1f} ms, "
              f"max {max(plain):.1f} ms")
    if alone:
        print(f"  a spoken mark alone (n={len(alone)}): p50 {percentile(alone, 50):.1f} ms, "
              f"p99 {percentile(alone, 99):.1f} ms, max {max(alone):.1f} ms")
    if between:
        print(f"  a spoken mark between two phrases (n={len(between)}): p50 {percentile(between, 50):.1f} ms, "
              f"p99 {percentile(between, 99):.1f} ms, max {max(between):.1f} ms")
    if marked:
        print(f"  a spoken mark typed first (n={len(marked)}): p50 {percentile(marked, 50):.1f} ms, "
              f"p99 {percentile(marked, 99):.1f} ms, max {max(marked):.1f} ms")
        names = ("the mark's call starts", "the mark in the field", "the mark's call answers", "the phrase in the field")
        for i, name in enumerate(names):
            values = [row[i] for row in steps]
            print(f"    {name}: median {statistics.median(values):.1f} ms after the commit")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: desktop_commit_steps.py WORK")
    main(sys.argv[1])
