#!/usr/bin/env python3
"""Our benchmarks beside Python and libplist on the same work, as ratios from one run (ours /
theirs in CPU time; below 1 means we are faster):

- log append (log_bench BM_AppendLargeStore/10000) against csv.writer writing the same rows, read
  back from our own file, to a new file; the two files are checked to be byte-identical;
- preferences load and save (plist_bench) against plistlib on the same file, and a conversion
  between the forms against libplist's plistutil (whose CPU time includes starting its process);
- the LOOP CRC (console_bench BM_CalculateCRC) against binascii.crc_hqx on the same packets.

Each pair is measured in alternation, ours then theirs, --rounds times, and the medians are set
side by side, so both see the same machine load. TZ is removed from the environment.

    cmake --build build --target log_bench plist_bench console_bench
    python3 bench/compare.py [--build build] [--rounds 5]
"""

import argparse
import binascii
import csv
import json
import os
import plistlib
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import plist_compare  # noqa: E402

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def environment(**extra):
    env = dict(os.environ, **extra)
    env.pop("TZ", None)
    return env


def run_bench(program, name_filter, env, min_time="0.5"):
    """CPU milliseconds per iteration of each benchmark that matches, by name."""
    out = subprocess.run([program, "--benchmark_format=json", f"--benchmark_filter={name_filter}",
                          f"--benchmark_min_time={min_time}"],
                         env=env, check=True, capture_output=True, text=True).stdout
    return {b["name"]: b["cpu_time"] * UNIT_MS[b["time_unit"]]
            for b in json.loads(out)["benchmarks"]}


def cpu_ms(action, repeat=1):
    """CPU milliseconds per call of action, this process and its children together."""
    def total():
        own = time.process_time()
        kids = resource.getrusage(resource.RUSAGE_CHILDREN)
        return own + kids.ru_utime + kids.ru_stime
    start = total()
    for _ in range(repeat):
        action()
    return (total() - start) * 1000.0 / repeat


def compare_log(build, rounds, folder, log_rows):
    program = os.path.join(build, "bench", "log_bench")
    ours_file = os.path.join(folder, "ours.csv")
    env = environment(CIRRULON_LOG_BENCH_FILE=ours_file)
    ours, theirs = [], []
    rows = None
    theirs_file = os.path.join(folder, "theirs.csv")

    def python_append():
        if os.path.exists(theirs_file):
            os.remove(theirs_file)
        with open(theirs_file, "a", newline="", encoding="utf-8") as out:
            csv.writer(out, lineterminator="\n").writerows(rows)

    for _ in range(rounds):
        ours.append(run_bench(program, "BM_AppendLargeStore/10000$", env)
                    ["BM_AppendLargeStore/10000"])
        if rows is None:
            if not os.path.exists(ours_file) and log_rows:
                shutil.copyfile(log_rows, ours_file)
            with open(ours_file, newline="", encoding="utf-8") as f:
                rows = list(csv.reader(f))
        theirs.append(min(cpu_ms(python_append) for _ in range(5)))
    with open(ours_file, "rb") as a, open(theirs_file, "rb") as b:
        identical = a.read() == b.read()
    return ("log append 10,000 rows", "csv.writer", statistics.median(ours),
            statistics.median(theirs), f"{len(rows) - 1} rows, byte-identical: {identical}")


def compare_plist(build, rounds, folder, keys=5000):
    program = os.path.join(build, "bench", "plist_bench")
    xml_file = os.path.join(folder, "large.plist")
    bin_file = os.path.join(folder, "large-binary.plist")
    values = plist_compare.build_values(keys)
    with open(xml_file, "wb") as out:
        plistlib.dump(values, out, sort_keys=False)
    with open(bin_file, "wb") as out:
        plistlib.dump(values, out, fmt=plistlib.FMT_BINARY, sort_keys=False)
    env = environment(CIRRULON_PLIST_BENCH_FILE=xml_file)
    plistutil = shutil.which("plistutil")
    names = {"BM_LoadXml": "load XML", "BM_SaveXml": "save XML", "BM_LoadBinary": "load binary",
             "BM_SaveBinary": "save binary"}
    python = {
        "load XML": lambda: plistlib.load(open(xml_file, "rb")),
        "save XML": lambda: plist_compare.atomic_dump(values, os.path.join(folder, "x.plist"),
                                                      plistlib.FMT_XML),
        "load binary": lambda: plistlib.load(open(bin_file, "rb")),
        "save binary": lambda: plist_compare.atomic_dump(values, os.path.join(folder, "b.plist"),
                                                         plistlib.FMT_BINARY),
    }
    tool = {
        "XML to binary": ([plistutil, "-i", xml_file, "-o", os.path.join(folder, "u.bin"), "-f",
                           "bin"], ("load XML", "save binary")),
        "binary to XML": ([plistutil, "-i", bin_file, "-o", os.path.join(folder, "u.xml"), "-f",
                           "xml"], ("load binary", "save XML")),
    }
    ours = {name: [] for name in names.values()}
    theirs = {name: [] for name in list(python) + (list(tool) if plistutil else [])}
    for _ in range(rounds):
        for bench_name, ms in run_bench(program, "BM_", env, "0.2").items():
            ours[names[bench_name]].append(ms)
        for name, action in python.items():
            theirs[name].append(min(cpu_ms(action) for _ in range(3)))
        if plistutil:
            for name, (command, _) in tool.items():
                theirs[name].append(min(cpu_ms(lambda: subprocess.run(command, check=True))
                                        for _ in range(3)))
    results = []
    for name in python:
        results.append((f"plist {name}", "plistlib", statistics.median(ours[name]),
                        statistics.median(theirs[name]), f"{keys} keys"))
    if plistutil:
        for name, (_, pair) in tool.items():
            mine = statistics.median(ours[pair[0]]) + statistics.median(ours[pair[1]])
            results.append((f"plist {name}", "plistutil", mine, statistics.median(theirs[name]),
                            "ours: load + save"))
    return results


def compare_crc(build, rounds):
    program = os.path.join(build, "bench", "console_bench")
    captures = os.path.join(HERE, "..", "tests", "data", "console", "captures.txt")
    packets = []
    with open(captures) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2 and not line.startswith("#"):
                packet = bytes.fromhex(parts[1])
                if len(packet) == 99:
                    packets.append(packet)
    count = 20000

    def python_crc():
        for i in range(count):
            binascii.crc_hqx(packets[i % len(packets)], 0)

    ours, theirs = [], []
    for _ in range(rounds):
        ours.append(run_bench(program, "BM_CalculateCRC$", environment())["BM_CalculateCRC"])
        theirs.append(min(cpu_ms(python_crc) for _ in range(5)) / count)
    return ("CRC of a 99-byte packet", "binascii.crc_hqx", statistics.median(ours),
            statistics.median(theirs), f"{len(packets)} captured packets")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--rounds", type=int, default=5)
    # For a log_bench that does not keep its file (builds before it could): the rows to give
    # csv.writer, as a newer log_bench wrote them.
    parser.add_argument("--log-rows")
    args = parser.parse_args()
    os.environ.pop("TZ", None)
    with tempfile.TemporaryDirectory() as folder:
        results = [compare_log(args.build, args.rounds, folder, args.log_rows)]
        results += compare_plist(args.build, args.rounds, folder)
        results.append(compare_crc(args.build, args.rounds))
    print(f"{'benchmark':<26}{'against':<18}{'ours ms':>12}{'theirs ms':>12}{'ratio':>8}"
          f"{'speed-up':>10}  note")
    for name, against, ours_ms, theirs_ms, note in results:
        print(f"{name:<26}{against:<18}{ours_ms:>12.5f}{theirs_ms:>12.5f}"
              f"{ours_ms / theirs_ms:>8.3f}{theirs_ms / ours_ms:>9.2f}x  {note}")
    with open("/proc/loadavg") as f:
        print("load average:", " ".join(f.read().split()[:3]))


if __name__ == "__main__":
    main()
