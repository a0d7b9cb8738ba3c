#!/usr/bin/env python3
"""Load and save of a large preferences file: our store beside Python's plistlib and libplist's C
API, on the same bytes, in CPU time (ours / theirs; below 1 means we are faster).

Run after building the benchmark:
    cmake --build build --target plist_bench
    python3 bench/plist_compare.py [--bench build/bench/plist_bench] [--keys 10000]
                                   [--shape services|arrays] [--rounds 5] [--repetitions 10]
                                   [--saves-to memory|disk] [--libplist-files qt|posix]

The file holds about --keys keys (default 10,000) in dictionaries of 100 keys under the root
(--dicts gives their number instead). In the "services" shape each dictionary holds 9 texts
holding "&", "<" and ">", 21 other texts, 20 integers, 20 reals, 20 booleans, 9 dates and a list
of 20 texts; in the "arrays" shape, heavy on containers, 13 more of its keys hold small lists of
three or four values in place of scalars. Fewer than 100 keys make one dictionary of that many.
plistlib writes the file once in each form, and every side reads those same bytes: ours and
libplist's inside plist_bench (libplist through its C API, in the same process, so no
process start is counted), plistlib here. Every save, ours, libplist's and plistlib's, writes a
temporary file, flushes it to disk and renames it over the old one. Ours does that with the
store's own system calls; libplist's file work goes through QFile and QSaveFile, as in a Qt
program using it (--libplist-files qt, the default), or through the same system calls as ours
(--libplist-files posix), which leaves only the parsers and writers to differ.

Where the saves go decides the small cases: at 100 keys almost all of a load and save is the
atomic save's file work (the temporary file, the flush to disk, the rename), which every side does
alike and which a disk shared with other work makes swing from run to run. By default
(--saves-to memory) every file, read and saved, lies on a memory file system (/dev/shm), where
the flush costs nothing on any side and each side's own work decides; --saves-to disk puts them
in the ordinary temporary folder, flushes and all. The output names the place.

Each pair is measured in alternation, ours then theirs, --rounds times, and the medians are set
side by side, so both see the same machine load. Within a round each of ours and libplist's
cases runs --repetitions times, interleaved at random, and counts by its least time (a case of
100 keys takes under a millisecond, so one slice of another process's work would otherwise
decide it); each plistlib case is timed the same way, over enough calls to last 20 ms.
"""

import argparse
import datetime
import json
import os
import plistlib
import resource
import statistics
import subprocess
import sys
import tempfile
import time

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def build_service(s, shape):
    service = {}
    for k in range(9):
        service[f"Text {k}"] = f"Smith & Sons <{k}> \u00baC"
    for k in range(21):
        service[f"Other {k}"] = f"value {s}.{k}"
    for k in range(20):
        service[f"Count {k}"] = k * 1000 + s
        service[f"Ratio {k}"] = k / 7.0
        service[f"Enabled {k}"] = k % 2 == 0
    for k in range(9):
        service[f"When {k}"] = datetime.datetime(2020 + k, 1 + s % 12, 1 + k, 12, s % 60)
    service["List"] = [f"item {k}" for k in range(20)]
    if shape == "arrays":
        # 13 of the scalars become small lists of mixed values, 14 lists with "List".
        for k in range(13):
            service[f"Other {k}"] = [f"v{s}.{k}", k, k % 2 == 0, k / 3.0][: 3 + k % 2]
    return service


def build_values(dicts=100, shape="services", per_dict=100):
    values = {}
    for s in range(dicts):
        service = build_service(s, shape)
        if per_dict < 100:
            service = dict(list(service.items())[:per_dict])
        values[f"Service {s}"] = service
    return values


def key_count(values):
    return sum(1 + (key_count(v) if isinstance(v, dict) else 0) for v in values.values())


def atomic_dump(values, path, fmt):
    temp = path + ".tmp"
    with open(temp, "wb") as out:
        plistlib.dump(values, out, fmt=fmt, sort_keys=False)
        out.flush()
        os.fsync(out.fileno())
    os.replace(temp, path)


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


def steady_cpu_ms(action, calls=3, floor_ms=20.0):
    """The least CPU milliseconds per call over several timings, each repeating the action for at
    least floor_ms, so that a case of a few microseconds is not one tick of the clock."""
    once = cpu_ms(action)
    repeat = max(1, int(floor_ms / max(once, 1e-3)))
    return min(cpu_ms(action, repeat) for _ in range(calls))


def run_bench(program, name_filter, env, min_time="0.05", repetitions=10):
    """CPU milliseconds per iteration of each benchmark that matches, by name: the least over
    the repetitions, which run interleaved at random so that ours and theirs share the machine's
    load alike."""
    out = subprocess.run([program, "--benchmark_format=json", f"--benchmark_filter={name_filter}",
                          f"--benchmark_min_time={min_time}",
                          f"--benchmark_repetitions={repetitions}",
                          "--benchmark_enable_random_interleaving=true"],
                         env=env, check=True, capture_output=True, text=True).stdout
    best = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        name = b.get("run_name", b["name"])
        ms = b["cpu_time"] * UNIT_MS[b["time_unit"]]
        best[name] = min(ms, best.get(name, ms))
    return best


def saves_folder(where):
    """The folder under which the files are read and saved, and its description."""
    if where == "memory":
        if not os.path.isdir("/dev/shm") or not os.access("/dev/shm", os.W_OK):
            sys.exit("--saves-to memory needs a writable /dev/shm")
        return "/dev/shm", "on /dev/shm (memory: the flush to disk costs nothing on any side)"
    place = tempfile.gettempdir()
    return place, f"on {place} (disk: every save flushed to disk)"


def write_files(folder, dicts, shape="services", per_dict=100):
    values = build_values(dicts, shape, per_dict)
    xml_file = os.path.join(folder, "large.plist")
    bin_file = os.path.join(folder, "large-binary.plist")
    with open(xml_file, "wb") as out:
        plistlib.dump(values, out, sort_keys=False)
    with open(bin_file, "wb") as out:
        plistlib.dump(values, out, fmt=plistlib.FMT_BINARY, sort_keys=False)
    return values, xml_file, bin_file


def compare(bench, rounds, folder, dicts=100, shape="services", per_dict=100, repetitions=10,
            libplist_files="qt"):
    """Rows of (operation, against, ours ms, theirs ms, note), medians over the rounds."""
    values, xml_file, bin_file = write_files(folder, dicts, shape, per_dict)
    # Both sides' saves go beside the files read (plist_bench's temporary folders included).
    env = dict(os.environ, CIRRULON_PLIST_BENCH_FILE=xml_file,
               CIRRULON_PLIST_BENCH_BINARY=bin_file, TMPDIR=folder,
               CIRRULON_PLIST_BENCH_LIBPLIST_FILES=libplist_files)
    env.pop("TZ", None)
    keys = key_count(values)
    note = (f"{keys} keys, {shape}, {os.path.getsize(xml_file)} B XML, "
            f"{os.path.getsize(bin_file)} B binary")
    ours_names = {"BM_LoadXml": "load XML", "BM_SaveXml": "save XML",
                  "BM_LoadBinary": "load binary", "BM_SaveBinary": "save binary",
                  "BM_LoadSaveXml": "load+save XML", "BM_LoadSaveBinary": "load+save binary"}
    libplist_names = {"BM_LibplistLoadSaveXml": "load+save XML",
                      "BM_LibplistLoadSaveBinary": "load+save binary"}
    # plistlib saves what it loaded from the same file, as our save writes what we loaded.
    loaded_xml = plistlib.load(open(xml_file, "rb"))
    loaded_bin = plistlib.load(open(bin_file, "rb"))
    python = {
        "load XML": lambda: plistlib.load(open(xml_file, "rb")),
        "save XML": lambda: atomic_dump(loaded_xml, os.path.join(folder, "x.plist"),
                                        plistlib.FMT_XML),
        "load binary": lambda: plistlib.load(open(bin_file, "rb")),
        "save binary": lambda: atomic_dump(loaded_bin, os.path.join(folder, "b.plist"),
                                           plistlib.FMT_BINARY),
    }
    ours = {name: [] for name in ours_names.values()}
    theirs = {name: [] for name in python}
    libplist = {name: [] for name in libplist_names.values()}
    for _ in range(rounds):
        for bench_name, ms in run_bench(bench, "BM_", env, repetitions=repetitions).items():
            if bench_name in ours_names:
                ours[ours_names[bench_name]].append(ms)
            else:
                libplist[libplist_names[bench_name]].append(ms)
        for name, action in python.items():
            theirs[name].append(steady_cpu_ms(action))
    rows = []
    for name in python:
        rows.append((f"plist {name}", "plistlib", statistics.median(ours[name]),
                     statistics.median(theirs[name]), note))
    for name in libplist:
        rows.append((f"plist {name}", "libplist C API", statistics.median(ours[name]),
                     statistics.median(libplist[name]), note + ", in-process"))
    return rows


def print_rows(rows):
    print(f"{'benchmark':<26}{'against':<18}{'ours ms':>12}{'theirs ms':>12}{'ratio':>8}"
          f"{'speed-up':>10}  note")
    for name, against, ours_ms, theirs_ms, note in rows:
        print(f"{name:<26}{against:<18}{ours_ms:>12.5f}{theirs_ms:>12.5f}"
              f"{ours_ms / theirs_ms:>8.3f}{theirs_ms / ours_ms:>9.2f}x  {note}")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bench", default=os.path.join(here, "..", "build", "bench", "plist_bench"))
    parser.add_argument("--keys", type=int, default=10000,
                        help="about this many keys, in dictionaries of 100")
    parser.add_argument("--dicts", type=int, help="this many dictionaries of 100 keys instead")
    parser.add_argument("--shape", choices=["services", "arrays"], default="services")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--repetitions", type=int,
                        help="runs of each of ours and libplist's cases in a round (default 30 "
                        "below 1,000 keys, else 10)")
    parser.add_argument("--libplist-files", choices=["qt", "posix"], default="qt",
                        help="libplist's side reads and saves through QFile and QSaveFile (qt, "
                        "default) or the same system calls as ours (posix)")
    parser.add_argument("--saves-to", choices=["memory", "disk"], default="memory",
                        help="where files are read and saved (default memory: /dev/shm)")
    args = parser.parse_args()
    if not os.path.exists(args.bench):
        sys.exit("needs the plist_bench program (--bench)")
    if args.dicts is not None:
        dicts, per_dict = args.dicts, 100
    elif args.keys < 101:
        dicts, per_dict = 1, max(args.keys - 1, 1)
    else:
        dicts, per_dict = round(args.keys / 101), 100
    repetitions = args.repetitions or (30 if dicts * per_dict < 1000 else 10)
    place, described = saves_folder(args.saves_to)
    print(f"files read and saved {described}; {args.rounds} rounds of {repetitions} repetitions; "
          f"libplist's file work through "
          f"{'QFile and QSaveFile' if args.libplist_files == 'qt' else 'the same system calls as ours'}")
    with tempfile.TemporaryDirectory(dir=place) as folder:
        print_rows(compare(args.bench, args.rounds, folder, dicts, args.shape, per_dict,
                           repetitions, args.libplist_files))
    with open("/proc/loadavg") as f:
        print("load average:", " ".join(f.read().split()[:3]))


if __name__ == "__main__":
    main()
