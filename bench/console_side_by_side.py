#!/usr/bin/env python3
"""console_bench of two builds side by side: a build of the code before a change and one after,
run in alternation (before, after, before, ...) --rounds times on the same captures, so both see
the same machine load. Prints each round's median time per packet of the chosen benchmarks and,
at the end, the median over the rounds and the ratio before / after (above 1: the after build is
faster). TZ is removed from the environment.

    python3 bench/console_side_by_side.py BEFORE_BUILD_DIR AFTER_BUILD_DIR [--rounds 4]
        [--filter 'ParseWeatherPacket|DecodeWeatherPacket|CalculateCRC'] [--repetitions 5]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys


def run(build, bench_filter, repetitions):
    env = dict(os.environ)
    env.pop("TZ", None)
    out = subprocess.run(
        [os.path.join(build, "bench", "console_bench"),
         "--benchmark_filter=" + bench_filter,
         "--benchmark_repetitions=%d" % repetitions,
         "--benchmark_report_aggregates_only=true",
         "--benchmark_format=json"],
        check=True, capture_output=True, text=True, env=env).stdout
    medians = {}
    for row in json.loads(out)["benchmarks"]:
        if row.get("aggregate_name") == "median":
            medians[row["run_name"]] = row["cpu_time"]
    return medians


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--rounds", type=int, default=4)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--filter",
                        default="ParseWeatherPacket|DecodeWeatherPacket|CalculateCRC")
    args = parser.parse_args()

    times = {"before": {}, "after": {}}
    for round_number in range(1, args.rounds + 1):
        for side in ("before", "after"):
            build = getattr(args, side)
            for name, ns in run(build, args.filter, args.repetitions).items():
                times[side].setdefault(name, []).append(ns)
                print("round %d %-6s %-26s %8.1f ns" % (round_number, side, name, ns))
        sys.stdout.flush()

    print()
    print("%-26s %10s %10s %8s" % ("benchmark (CPU, median)", "before ns", "after ns", "ratio"))
    for name in sorted(times["before"]):
        before = statistics.median(times["before"][name])
        after = statistics.median(times["after"].get(name, [float("nan")]))
        print("%-26s %10.1f %10.1f %7.2fx" % (name, before, after, before / after))


if __name__ == "__main__":
    main()
