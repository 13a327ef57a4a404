#!/usr/bin/env python3
"""Checks the console's output of a long run against the draws it showed.

Every shown draw is new (periods rise, none twice). The last plan text is
checked line by line: each forecast opens the period after the previous one
was judged, a hit is judged within its own periods, a miss at its last
period, judged periods that fall in the run are periods that were shown, the
open forecast covers the newest shown draw or the one after it, and the
statistics line counts what the lines say. Exits 1 with the reasons when
anything is off.
"""
import re
import sys

DRAW = re.compile(r"^当前期号：(\d+)  开奖号码：((?:\d\d,){9}\d\d)$")
JUDGED = re.compile(r"^(\d+)→(\d+)期 (\S+) (\d+)期→(中|无)$")
OPEN = re.compile(r"^(\d+)→(\d+)期 (\S+) 等开$")
STATS = re.compile(r"^当前计划统计：总计(\d+)期，中(\d+)期，挂(\d+)期，中奖率为([\d.]+)%$")


def main(path):
    text = open(path, encoding="utf-8").read()
    lines = [line.strip("\r") for line in text.split("\n")]
    problems = []

    shown = [int(m.group(1)) for m in (DRAW.match(line.strip()) for line in lines) if m]
    if not shown:
        print("no draw was shown")
        return 1
    for earlier, later in zip(shown, shown[1:]):
        if later <= earlier:
            problems.append(f"draw {later} shown after {earlier}")

    # The last plan: its lines follow the last draw shown before its statistics.
    stats_at = max(i for i, line in enumerate(lines) if STATS.match(line))
    start = max((i for i in range(stats_at) if DRAW.match(lines[i].strip())), default=0)
    plan = [line for line in lines[start:stats_at] if JUDGED.match(line) or OPEN.match(line)]
    judged = [JUDGED.match(line) for line in plan if JUDGED.match(line)]
    opened = [OPEN.match(line) for line in plan if OPEN.match(line)]

    shown_set = set(shown)
    previous_judged = None
    for m in judged:
        first, last, at, verdict = int(m.group(1)), int(m.group(2)), int(m.group(4)), m.group(5)
        if not first <= at <= last:
            problems.append(f"{m.group(0)}: judged outside its periods")
        if verdict == "无" and at != last:
            problems.append(f"{m.group(0)}: a miss judged before its last period")
        if previous_judged is not None and first != previous_judged + 1:
            problems.append(f"{m.group(0)}: does not open after {previous_judged}")
        if at >= shown[0] and at not in shown_set:
            problems.append(f"{m.group(0)}: judged by a draw that was never shown")
        previous_judged = at
    if len(opened) != 1 or plan[-1] != opened[0].group(0):
        problems.append("the plan does not end in one open forecast")
    else:
        first, last = int(opened[0].group(1)), int(opened[0].group(2))
        if previous_judged is not None and first != previous_judged + 1:
            problems.append(f"{opened[0].group(0)}: does not open after {previous_judged}")
        # Open for the period after the last judgement; the newest draw is
        # that judgement's or one of the open forecast's own periods.
        if not first - 1 <= shown[-1] <= last:
            problems.append(f"{opened[0].group(0)}: the newest shown draw is {shown[-1]}")

    total, hits, misses, rate = STATS.match(lines[stats_at]).groups()
    count_hits = sum(1 for m in judged if m.group(5) == "中")
    count_misses = sum(1 for m in judged if m.group(5) == "无")
    if (int(total), int(hits), int(misses)) != (len(plan), count_hits, count_misses):
        problems.append(f"statistics {lines[stats_at]} but the lines give {len(plan)}/{count_hits}/{count_misses}")
    expected_rate = round(100 * count_hits / len(plan) + 1e-9, 2) if plan else 0
    if abs(float(rate) - expected_rate) > 0.005:
        problems.append(f"hit rate {rate}% but the lines give {expected_rate}%")

    print(f"check: {len(shown)} draws shown ({shown[0]}..{shown[-1]}); last plan {len(plan)} lines, "
          f"{count_hits} hits, {count_misses} misses: " + ("consistent" if not problems else "PROBLEMS"))
    for p in problems:
        print("  " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
