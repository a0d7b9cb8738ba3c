#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora from the test fixtures: the console captures, the
highs-and-lows packets, the preference files (and binary forms of the readable ones), and a few
outside texts. Usage: fuzz_seeds.py SOURCE_DIR OUT_DIR"""

import pathlib
import plistlib
import sys

source = pathlib.Path(sys.argv[1])
out = pathlib.Path(sys.argv[2])
data = source / "tests" / "data"


def seed(target, name, payload):
    folder = out / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(payload)


for capture in ("captures.txt", "loop_edge_cases.txt"):
    for line in (data / "console" / capture).read_text().splitlines():
        parts = line.split()
        if len(parts) != 2 or line.startswith("#"):
            continue
        try:
            packet = bytes.fromhex(parts[1])
        except ValueError:
            continue
        seed("fuzz_loop_decoder", parts[0], packet)
        seed("fuzz_loop_decoder", parts[0] + "_ack", b"\x06" + packet)

for packet in sorted((data / "highlows").glob("*.bin")):
    seed("fuzz_hilows_decoder", packet.stem, packet.read_bytes())

for prefs in sorted((data / "plist").glob("*")):
    if prefs.suffix not in (".plist", ".txt"):
        continue
    raw = prefs.read_bytes()
    seed("fuzz_plist_xml", prefs.name, raw)
    if raw.startswith(b"bplist"):
        seed("fuzz_plist_binary", prefs.name, raw)
        continue
    try:
        tree = plistlib.loads(raw)
    except Exception:
        continue
    seed("fuzz_plist_binary", prefs.stem + ".bin", plistlib.dumps(tree, fmt=plistlib.FMT_BINARY))

# The first byte picks the kind of text: console reply, scripting code, number, coordinate, URL.
texts = [
    b"\x00\n\r", b"\x00\x06", b"\x00\n\rOK\n\rV1.90\n\r", b"\x00\x06\x10\x07\x08\x03\x04\x6c\x12\x34",
    b"\x00\n\rOK\n\r\x10\xff",
    b"\x01CrlnGetW", b"\x01CrlnGetH", b"\x01Crlntime", b"\x01pmgtwake", b"\x01aevtquit",
    b"\x01CrlnMoon",
    b"\x02-##.0", b"\x022.675", b"\x02#.00", b"\x02000", b"\x02-1e308", b"\x02+infinity",
    b"\x02nan", b"\x020.05\x00\x00\x00\x00-##.0",
    b"\x0349.0583", b"\x03-72.0291", b"\x03-89.99999", b"\x03179.9999", b"\x03.5.3",
    b"\x04http://127.0.0.1:8080", b"\x04https://example.org/", b"\x04[::1]:14580",
    b"\x04cwop.example.net:14580", b"\x04KXYZ-12", b"\x04p w&d=%+#",
]
for number, text in enumerate(texts):
    seed("fuzz_outside_texts", "text%02d" % number, text)

# Inputs that once failed stay in the seeds, so a regression shows in the first seconds.
findings = source / "fuzz" / "findings"
for finding in sorted(findings.glob("*")):
    for target in ("plist_xml", "plist_binary", "loop_decoder", "hilows_decoder", "outside_texts"):
        if finding.name.startswith(target):
            seed("fuzz_" + target, "finding_" + finding.name, finding.read_bytes())
