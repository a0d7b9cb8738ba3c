#!/usr/bin/env python3
"""Load and save of a large preferences file: our store beside Python's plistlib and libplist's
plistutil, on the same file, as ratios (ours / theirs; below 1 means we are faster).

Run after building the benchmark:
    cmake --build build --target plist_bench
    python3 bench/plist_compare.py [--bench build/bench/plist_bench] [--keys 5000] [--runs 20]

The file holds --keys keys: dictionaries of 100 keys each (texts with "&", "<" and non-ASCII
characters, integers, reals, booleans) plus a list of 20 texts per dictionary. Our save and the
plistlib save both write a temporary file, flush it to disk and rename it over the old one, so they
do the same work. plistutil converts between the forms in a process of its own, so its times
include starting that process; its ratios compare a whole conversion (load one form, save the
other) with our load plus save of the same pair.
"""

import argparse
import json
import os
import plistlib
import shutil
import subprocess
import sys
import tempfile
import time


def build_values(keys):
    values = {}
    services = max(1, keys // 100)
    for s in range(services):
        service = {}
        for k in range(20):
            service[f"Text {k}"] = f"Smith & Sons <{k}> \u00baC"
            service[f"Count {k}"] = k * 1000 + s
            service[f"Ratio {k}"] = k / 7.0
            service[f"Enabled {k}"] = k % 2 == 0
            service[f"Other {k}"] = f"value {s}.{k}"
        service["List"] = [f"item {k}" for k in range(20)]
        values[f"Service {s}"] = service
    return values


def best_ms(action, runs):
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        action()
        best = min(best, time.perf_counter() - start)
    return best * 1000.0


def atomic_dump(values, path, fmt):
    temp = path + ".tmp"
    with open(temp, "wb") as out:
        plistlib.dump(values, out, fmt=fmt, sort_keys=False)
        out.flush()
        os.fsync(out.fileno())
    os.replace(temp, path)


def ours(bench, xml_file, runs):
    env = dict(os.environ, CIRRULON_PLIST_BENCH_FILE=xml_file)
    out = subprocess.run(
        [bench, "--benchmark_format=json", f"--benchmark_repetitions={max(3, runs // 5)}",
         "--benchmark_report_aggregates_only=true"],
        env=env, check=True, capture_output=True, text=True).stdout
    times = {}
    for entry in json.loads(out)["benchmarks"]:
        if entry.get("aggregate_name") != "median":
            continue
        unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[entry["time_unit"]]
        times[entry["run_name"]] = entry["real_time"] * unit
    return times


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bench", default=os.path.join(here, "..", "build", "bench", "plist_bench"))
    parser.add_argument("--keys", type=int, default=5000)
    parser.add_argument("--runs", type=int, default=20)
    args = parser.parse_args()
    plistutil = shutil.which("plistutil")
    if not os.path.exists(args.bench) or not plistutil:
        sys.exit("needs the plist_bench program (--bench) and plistutil")

    with tempfile.TemporaryDirectory() as folder:
        xml_file = os.path.join(folder, "large.plist")
        bin_file = os.path.join(folder, "large-binary.plist")
        values = build_values(args.keys)
        with open(xml_file, "wb") as out:
            plistlib.dump(values, out, sort_keys=False)
        with open(bin_file, "wb") as out:
            plistlib.dump(values, out, fmt=plistlib.FMT_BINARY, sort_keys=False)
        xml_bytes = open(xml_file, "rb").read()
        print(f"file: {args.keys} keys, {len(xml_bytes)} bytes XML, "
              f"{os.path.getsize(bin_file)} bytes binary")

        theirs = {
            "load XML": best_ms(lambda: plistlib.load(open(xml_file, "rb")), args.runs),
            "save XML": best_ms(lambda: atomic_dump(values, os.path.join(folder, "x.plist"),
                                                    plistlib.FMT_XML), args.runs),
            "load binary": best_ms(lambda: plistlib.load(open(bin_file, "rb")), args.runs),
            "save binary": best_ms(lambda: atomic_dump(values, os.path.join(folder, "b.plist"),
                                                       plistlib.FMT_BINARY), args.runs),
        }
        tool = {
            "XML to binary": best_ms(lambda: subprocess.run(
                [plistutil, "-i", xml_file, "-o", os.path.join(folder, "u.bin"), "-f", "bin"],
                check=True), args.runs),
            "binary to XML": best_ms(lambda: subprocess.run(
                [plistutil, "-i", bin_file, "-o", os.path.join(folder, "u.xml"), "-f", "xml"],
                check=True), args.runs),
        }
        mine = ours(args.bench, xml_file, args.runs)
        our = {
            "load XML": mine["BM_LoadXml"],
            "save XML": mine["BM_SaveXml"],
            "load binary": mine["BM_LoadBinary"],
            "save binary": mine["BM_SaveBinary"],
        }

        print(f"{'operation':<16}{'ours ms':>10}{'plistlib ms':>14}{'ratio':>8}")
        for name, theirs_ms in theirs.items():
            print(f"{name:<16}{our[name]:>10.2f}{theirs_ms:>14.2f}{our[name] / theirs_ms:>8.2f}")
        pairs = {"XML to binary": ("load XML", "save binary"),
                 "binary to XML": ("load binary", "save XML")}
        print(f"{'conversion':<16}{'ours ms':>10}{'plistutil ms':>14}{'ratio':>8}")
        for name, tool_ms in tool.items():
            ours_ms = our[pairs[name][0]] + our[pairs[name][1]]
            print(f"{name:<16}{ours_ms:>10.2f}{tool_ms:>14.2f}{ours_ms / tool_ms:>8.2f}")


if __name__ == "__main__":
    main()
