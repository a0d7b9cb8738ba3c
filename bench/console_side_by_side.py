#!/usr/bin/env python3
"""console_bench of two builds side by side: a build of the code before a change and one after,
run in alternation (before, after, before, ...) --rounds times on the same captures, so both see
the same machine load. Prints each round's median time per packet of the chosen benchmarks and,
at the end, the median over the rounds and the ratio before / after (above 1: the after build is
faster), both of the rounds' medians and of the fastest single repetitions: on a machine shared
with other work the fastest run is the one least disturbed. TZ is removed from the environment.

    python3 bench/console_side_by_side.py BEFORE_BUILD_DIR AFTER_BUILD_DIR [--rounds 8]
        [--filter 'ParseWeatherPacket|DecodeWeatherPacket|CalculateCRC'] [--repetitions 5]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys


def run(build, bench_filter, repetitions, min_time):
    env = dict(os.environ)
    env.pop("TZ", None)
    out = subprocess.run(
        [os.path.join(build, "bench", "console_bench"),
         "--benchmark_filter=" + bench_filter,
         "--benchmark_repetitions=%d" % repetitions,
         "--benchmark_min_time=%g" % min_time,
         "--benchmark_format=json"],
        check=True, capture_output=True, text=True, env=env).stdout
    medians = {}
    fastest = {}
    for row in json.loads(out)["benchmarks"]:
        name = row["run_name"]
        if row.get("aggregate_name") == "median":
            medians[name] = row["cpu_time"]
        elif row.get("run_type") == "iteration":
            fastest[name] = min(fastest.get(name, float("inf")), row["cpu_time"])
    return {name: (ns, fastest[name]) for name, ns in medians.items()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--min-time", type=float, default=0.2)
    parser.add_argument("--filter",
                        default="ParseWeatherPacket|DecodeWeatherPacket|CalculateCRC")
    args = parser.parse_args()

    times = {"before": {}, "after": {}}
    fastest = {"before": {}, "after": {}}
    for round_number in range(1, args.rounds + 1):
        for side in ("before", "after"):
            build = getattr(args, side)
            measured = run(build, args.filter, args.repetitions, args.min_time)
            for name, (ns, least) in measured.items():
                times[side].setdefault(name, []).append(ns)
                fastest[side][name] = min(fastest[side].get(name, float("inf")), least)
                print("round %d %-6s %-26s median %8.1f ns, fastest %8.1f ns"
                      % (round_number, side, name, ns, least))
        sys.stdout.flush()

    print()
    print("%-26s %-8s %10s %10s %8s" % ("benchmark (CPU ns)", "", "before", "after", "ratio"))
    for name in sorted(times["before"]):
        before = statistics.median(times["before"][name])
        after = statistics.median(times["after"].get(name, [float("nan")]))
        print("%-26s %-8s %10.1f %10.1f %7.2fx" % (name, "median", before, after, before / after))
        before = fastest["before"][name]
        after = fastest["after"].get(name, float("nan"))
        print("%-26s %-8s %10.1f %10.1f %7.2fx" % (name, "fastest", before, after, before / after))


if __name__ == "__main__":
    main()
