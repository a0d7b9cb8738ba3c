#!/usr/bin/env python3
"""Our benchmarks beside Python and libplist on the same work, as ratios from one run (ours /
theirs in CPU time; below 1 means we are faster). Every row prints both times and the ratio.

- log append (log_bench BM_AppendLargeStore/10000) against csv.writer writing the same rows to a
  new file. csv.writer gets each row as the values it came from: numbers as numbers (it formats
  them), dates and times as datetime values that it formats with strftime; the two files are
  checked to be byte-identical;
- preferences load and save (plist_bench) on the same bytes, written once by plistlib in each form:
  each form's load and save against plistlib, and a load plus save of each form against libplist's
  C API timed inside plist_bench (bench/plist_compare.py tells the file and the rules);
- the LOOP CRC (console_bench BM_CalculateCRC) against binascii.crc_hqx on the same packets.

Each pair is measured in alternation, ours then theirs, --rounds times, and the medians are set
side by side, so both see the same machine load. TZ is removed from the environment.

    cmake --build build --target log_bench plist_bench console_bench
    python3 bench/compare.py [--build build] [--rounds 5]
"""

import argparse
import binascii
import csv
import datetime
import os
import shutil
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import plist_compare  # noqa: E402


def environment(**extra):
    env = dict(os.environ, **extra)
    env.pop("TZ", None)
    return env


run_bench = plist_compare.run_bench
cpu_ms = plist_compare.cpu_ms


# The log's cell texts, as the values and formats they were made from.
DATE_FORMS = ["%Y-%m-%d %H:%M:%S", "%-d %b %Y", "%H:%M:%S UTC", "%H:%M:%S"]


def typed(cell):
    """(value, strftime format or None): a date or time, an int, a float, or the text itself."""
    for form in DATE_FORMS:
        try:
            value = datetime.datetime.strptime(cell, form.replace("%-d", "%d"))
        except ValueError:
            continue
        if value.strftime(form) == cell:
            return value, form
    try:
        number = int(cell)
        if str(number) == cell:
            return number, None
    except ValueError:
        pass
    try:
        number = float(cell)
        if repr(number) == cell:
            return number, None
    except ValueError:
        pass
    return cell, None


def compare_log(build, rounds, folder, log_rows):
    program = os.path.join(build, "bench", "log_bench")
    ours_file = os.path.join(folder, "ours.csv")
    env = environment(CIRRULON_LOG_BENCH_FILE=ours_file)
    ours, theirs = [], []
    rows = None
    header = None
    theirs_file = os.path.join(folder, "theirs.csv")

    def python_append():
        if os.path.exists(theirs_file):
            os.remove(theirs_file)
        with open(theirs_file, "a", newline="", encoding="utf-8") as out:
            writer = csv.writer(out, lineterminator="\n")
            writer.writerow(header)
            for row in rows:
                writer.writerow([value.strftime(form) if form else value
                                 for value, form in row])

    for _ in range(rounds):
        ours.append(run_bench(program, "BM_AppendLargeStore/10000$", env)
                    ["BM_AppendLargeStore/10000"])
        # Read back each round: the rows' time stamps are the moments log_bench stored them.
        if not os.path.exists(ours_file) and log_rows:
            shutil.copyfile(log_rows, ours_file)
        with open(ours_file, newline="", encoding="utf-8") as f:
            header, *texts = list(csv.reader(f))
        rows = [[typed(cell) for cell in row] for row in texts]
        theirs.append(min(cpu_ms(python_append) for _ in range(5)))
    with open(ours_file, "rb") as a, open(theirs_file, "rb") as b:
        identical = a.read() == b.read()
    return ("log append 10,000 rows", "csv.writer", statistics.median(ours),
            statistics.median(theirs), f"{len(rows)} rows, byte-identical: {identical}")


def compare_plist(build, rounds, folder):
    return plist_compare.compare(os.path.join(build, "bench", "plist_bench"), rounds, folder)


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
    plist_compare.print_rows(results)
    with open("/proc/loadavg") as f:
        print("load average:", " ".join(f.read().split()[:3]))


if __name__ == "__main__":
    main()
