#!/usr/bin/env python3
"""Random and edge property lists written by Python's plistlib, loaded and saved by our store,
read back by plistlib: every value must come back equal, type for type (NaN as NaN, -0.0 with its
sign, dates to the microsecond, integers across the whole 64-bit signed and unsigned range).

    python3 tests/prefs/plistlib_round_trip.py build/bin/plist_load_save [--trees 300] [--seed 1]

Prints the count of trees that came back changed, per format; exit status 1 when any did.
"""

import argparse
import datetime
import math
import os
import plistlib
import random
import subprocess
import sys
import tempfile

EDGE_INTS = [0, 1, -1, 255, 256, 65535, 65536, 2**31 - 1, 2**31, 2**32 - 1, 2**32, 2**63 - 1,
             2**63, 2**64 - 1, -2**63, -2**31, -129]
# plistlib writes equal values once, so a 0.0 here would stand for the -0.0 too.
EDGE_REALS = [-0.0, math.inf, -math.inf, math.nan, 5e-324, -5e-324, 1.7976931348623157e308,
              0.1, -2.5, 1e-300, 123456789.123456789]
EDGE_DATES = [datetime.datetime(1, 1, 1), datetime.datetime(9999, 12, 31, 23, 59, 59, 500000),
              datetime.datetime(1931, 12, 31, 23, 59, 59), datetime.datetime(2070, 1, 1),
              datetime.datetime(2001, 1, 1), datetime.datetime(2000, 12, 31, 23, 59, 59, 1),
              datetime.datetime(1970, 1, 1, 0, 0, 0, 500000), datetime.datetime(1600, 2, 29, 12)]
EDGE_TEXTS = ["", "plain", "nul\0in", "\0", "bell\x07tab\tcr\rlf\n", "\x1f\x0b\x0c\x7f",
              "Smith & Sons <b>", "\u00baC \u20ac caf\u00e9", "\U0001F327 rain", "\uffff\ufffe",
              "x" * 20, "\ufeffmark", "\ufeff\ufeff"]
XML_TEXTS = [t for t in EDGE_TEXTS
             if not any((ord(c) < 32 and c not in "\t\n\r") or c in "\ufffe\uffff" for c in t)]


def random_text(rng, binary):
    pool = EDGE_TEXTS if binary else XML_TEXTS
    if rng.random() < 0.5:
        return rng.choice(pool)
    alphabet = "abc &<>\u00e9\u20ac\U0001F327\t\n\ufeff"
    if binary:
        alphabet += "\0\x01\x1b\r\x7f"
    return "".join(rng.choice(alphabet) for _ in range(rng.randrange(0, 20)))


def random_scalar(rng, binary):
    kind = rng.randrange(7)
    if kind == 0:
        return random_text(rng, binary)
    if kind == 1:
        return rng.choice(EDGE_INTS) if rng.random() < 0.6 else rng.randrange(-2**63, 2**64)
    if kind == 2:
        if rng.random() < 0.6:
            return rng.choice(EDGE_REALS)
        return rng.uniform(-1e6, 1e6) * 10 ** rng.randrange(-300, 300)
    if kind == 3:
        return rng.random() < 0.5
    if kind == 4:
        return bytes(rng.randrange(256) for _ in range(rng.randrange(0, 40)))
    if kind == 5:
        if rng.random() < 0.4:
            date = rng.choice(EDGE_DATES)
        else:
            date = (datetime.datetime(1, 1, 1)
                    + datetime.timedelta(seconds=rng.randrange(0, 315537897599),
                                         microseconds=rng.randrange(1000000)))
        # The XML form carries whole seconds only.
        return date if binary else date.replace(microsecond=0)
    return rng.choice([{}, []])


def random_tree(rng, binary, depth=0):
    def value():
        if depth < 4 and rng.random() < 0.2:
            return random_tree(rng, binary, depth + 1)
        if depth < 4 and rng.random() < 0.1:
            return [value() for _ in range(rng.randrange(0, 5))]
        return random_scalar(rng, binary)
    tree = {}
    for _ in range(rng.randrange(0 if depth else 1, 8)):
        tree[random_text(rng, binary)] = value()
    return tree


def edge_tree(binary):
    """Every edge value once, in a dictionary and in an array."""
    values = {}
    for i, v in enumerate(EDGE_INTS):
        values[f"int {i}"] = v
    for i, v in enumerate(EDGE_REALS):
        values[f"real {i}"] = v
    for i, v in enumerate(EDGE_DATES):
        values[f"date {i}"] = v if binary else v.replace(microsecond=0)
    for i, v in enumerate(EDGE_TEXTS if binary else XML_TEXTS):
        values[f"text {i}"] = v
        if binary:
            values[f"key {v}"] = i
    if binary:
        # References have no type in the store: kept as they came.
        values["uid"] = plistlib.UID(5)
        values["uids"] = [plistlib.UID(70000), {"inner": plistlib.UID(2**40)}]
    # Keys apart only by a leading U+FEFF, which is a character there and no byte-order mark.
    values["\ufeffPassword"] = "secret1"
    values["Password"] = "secret2"
    values["data"] = bytes(range(256))
    values["empty data"] = b""
    values["empty dict"] = {}
    values["empty array"] = []
    values["list"] = list(values.values())
    return values


def same(a, b):
    """Equal and of the same type, NaN equal to NaN and -0.0 apart from 0.0."""
    if type(a) is not type(b):
        return False
    if isinstance(a, float):
        if math.isnan(a) or math.isnan(b):
            return math.isnan(a) and math.isnan(b)
        return a == b and math.copysign(1, a) == math.copysign(1, b)
    if isinstance(a, dict):
        return list(a) == list(b) and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tool")
    parser.add_argument("--trees", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    changed_total = 0
    with tempfile.TemporaryDirectory() as folder:
        for fmt, binary in (("binary", True), ("XML", False)):
            trees = [edge_tree(binary)] + [random_tree(rng, binary) for _ in range(args.trees)]
            files = []
            for i, tree in enumerate(trees):
                name = os.path.join(folder, f"{fmt}-{i}.plist")
                with open(name, "wb") as out:
                    plistlib.dump(tree, out, sort_keys=False,
                                  fmt=plistlib.FMT_BINARY if binary else plistlib.FMT_XML)
                files.append(name)
            originals = [plistlib.load(open(f, "rb")) for f in files]
            subprocess.run([args.tool] + files, check=False)
            changed = 0
            for name, original in zip(files, originals):
                try:
                    with open(name, "rb") as f:
                        back = plistlib.load(f)
                except Exception as error:  # noqa: BLE001 - any refusal counts as a change
                    back = error
                if not same(original, back):
                    changed += 1
                    if args.verbose:
                        print(f"{name}:\n  wrote {original!r}\n  read  {back!r}")
            print(f"{fmt}: {changed} of {len(files)} trees changed")
            changed_total += changed
    return 1 if changed_total else 0


if __name__ == "__main__":
    sys.exit(main())
