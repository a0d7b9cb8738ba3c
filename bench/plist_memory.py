#!/usr/bin/env python3
"""Peak memory and time of a load and save of large or hostile preferences files: by the
plist_load_save tool, and by the program itself at start-up.

Run after building both:
    cmake --build build --target plist_load_save cirrulon
    python3 bench/plist_memory.py [--bin build/bin] [--display :81] [--only NAME ...]

Each file is written afresh in a temporary folder:
  keyless-strings  a root <dict> holding 200,000 <string/> without keys (2 MB)
  keys-xml         2,500,000 keys of <true/> in XML, under the 64 MB cap
  keys-binary      3,000,000 keys in binary form, as plistlib writes them (equal values shared)
  shared-children  a binary root whose arrays refer to one inner array 16 times, four levels
                   deep: a few hundred bytes that stand for some 70,000 nodes
  ampersands       60 MB of "&" in one string
  shared-text      one 10,000-byte string referred to 100,000 times, as plistlib writes equal
                   values once (110 KB that stand for a gigabyte of text)
  shared-data      the same with 10,000 bytes of data
  shared-nested    100 references to one array of 100 references to one 100,000-byte string
  shared-keys      3,000 dictionaries of the same 20 keys and values, as plistlib shares them: a
                   legal file of modest sharing, which loads whole

plist_load_save loads the file and saves it in place; its peak resident memory (the kernel's
maximum RSS of the child) and wall time are printed, with the size of what it saved. The program
is started on the X display given (Xvfb, started here and stopped after) with XDG_CONFIG_HOME at a
folder holding the file as its preferences, and measured from its start until it answers (its
trace tells the first port test starting, after the preferences are loaded and its windows made;
two minutes at most): its peak RSS (VmHWM) at that moment and the time taken.
"""

import argparse
import os
import plistlib
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

PREFS_NAME = "com.Pelorant.cirrulon.plist"
MARKER = "Quick Port test: Thread Starting"
HEAD = b'<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n'
TAIL = b"</dict>\n</plist>\n"


def base36(n):
    digits = "0123456789abcdefghijklmnopqrstuvwxyz"
    out = ""
    while True:
        n, r = divmod(n, 36)
        out = digits[r] + out
        if n == 0:
            return out


def keyless_strings(path):
    with open(path, "wb") as f:
        f.write(HEAD + b"<string/>\n" * 200_000 + TAIL)


def keys_xml(path):
    with open(path, "wb") as f:
        f.write(HEAD)
        f.write(b"".join(b"<key>%s</key><true/>" % base36(i).encode()
                         for i in range(2_500_000)))
        f.write(TAIL)


def keys_binary(path):
    with open(path, "wb") as f:
        plistlib.dump({base36(i): True for i in range(3_000_000)}, f, fmt=plistlib.FMT_BINARY,
                      sort_keys=False)


def shared_children(path):
    # Objects: 0 root dict {"k": 2}, 1 key "k", 2..5 arrays of 16 references to the next, 6 "x".
    objects = [b"\xd1\x01\x02", b"\x51k"]
    for level in range(4):
        objects.append(b"\xaf\x10\x10" + bytes([3 + level]) * 16)
    objects.append(b"\x51x")
    body = b"bplist00"
    offsets = []
    for o in objects:
        offsets.append(len(body))
        body += o
    table = len(body)
    body += bytes(offsets)
    body += bytes(6) + bytes([1, 1]) + len(objects).to_bytes(8, "big") + bytes(8) \
        + table.to_bytes(8, "big")
    with open(path, "wb") as f:
        f.write(body)


def ampersands(path):
    with open(path, "wb") as f:
        f.write(HEAD + b"<key>a</key><string>" + b"&" * 60_000_000 + b"</string>\n" + TAIL)


def shared_binary(values):
    def write(path):
        with open(path, "wb") as f:
            plistlib.dump(values(), f, fmt=plistlib.FMT_BINARY)
    return write


FILES = {
    "keyless-strings": keyless_strings,
    "keys-xml": keys_xml,
    "keys-binary": keys_binary,
    "shared-children": shared_children,
    "ampersands": ampersands,
    "shared-text": shared_binary(lambda: {"a": ["x" * 10_000] * 100_000}),
    "shared-data": shared_binary(lambda: {"a": [b"\x01" * 10_000] * 100_000}),
    "shared-nested": shared_binary(lambda: {"a": [["y" * 100_000] * 100] * 100}),
    "shared-keys": shared_binary(lambda: {"a": [
        {f"SomeRatherLongPreferenceKey{k}": "same value text here" for k in range(20)}
        for _ in range(3000)]}),
}


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


def load_save(tool, path):
    """Peak RSS in KiB, wall seconds and exit status of plist_load_save on the file."""
    started = time.monotonic()
    child = subprocess.Popen([tool, path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - started
    child.stderr.read()
    child.stderr.close()
    return usage.ru_maxrss, seconds, os.waitstatus_to_exitcode(status)


def status_kib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def program_start(program, display, path, folder):
    """Peak RSS in KiB and seconds until the program answers (None after two minutes): its
    trace line for the first port test, written once the preferences are loaded and the windows
    and run-time objects made."""
    config = os.path.join(folder, "config")
    os.makedirs(config, exist_ok=True)
    shutil.copyfile(path, os.path.join(config, PREFS_NAME))
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=config,
               CIRRULON_SERIAL_PORTS="/nonexistent/tty", QT_LOGGING_RULES="cirrulon.*.debug=true")
    started = time.monotonic()
    app = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, text=True, errors="replace")
    answered = threading.Event()

    def watch():
        for line in app.stderr:
            if MARKER in line:
                answered.set()
        app.stderr.close()

    watcher = threading.Thread(target=watch, daemon=True)
    watcher.start()
    shown = None
    peak = 0
    try:
        while time.monotonic() - started < 120 and app.poll() is None:
            peak = max(peak, status_kib(app.pid, "VmHWM"))
            if answered.wait(0.05):
                shown = time.monotonic() - started
                peak = max(peak, status_kib(app.pid, "VmHWM"))
                break
    finally:
        if app.poll() is None:
            app.send_signal(signal.SIGKILL)
        app.wait()
        watcher.join(5)
        shutil.rmtree(config, ignore_errors=True)
    return peak, shown


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default=os.path.join(here, "..", "build", "bin"))
    parser.add_argument("--display", default=":81")
    parser.add_argument("--only", nargs="*", choices=list(FILES), default=list(FILES))
    parser.add_argument("--no-program", action="store_true", help="plist_load_save only")
    parser.add_argument("--write", nargs=2, metavar=("NAME", "PATH"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.write:
        FILES[args.write[0]](args.write[1])
        return
    tool = os.path.join(args.bin, "plist_load_save")
    program = os.path.join(args.bin, "cirrulon")
    if not os.path.exists(tool):
        sys.exit("needs plist_load_save (--bin)")
    xvfb = None
    if not args.no_program:
        xvfb = subprocess.Popen(["Xvfb", args.display, "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp"], stderr=subprocess.DEVNULL)
        time.sleep(1)
    print(f"{'file':<17}{'bytes':>11}{'load+save peak':>16}{'time':>8}{'exit':>5}"
          f"{'saved bytes':>13}{'program peak':>15}{'answers after':>15}")
    try:
        for name in args.only:
            with tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, name + ".plist")
                # Written by another process: the peak of a child counts the memory of this one
                # at the moment it forked.
                subprocess.run([sys.executable, os.path.abspath(__file__), "--write", name, path],
                               check=True)
                size = os.path.getsize(path)
                original = path + ".orig"
                shutil.copyfile(path, original)
                rss, seconds, code = load_save(tool, path)
                saved = os.path.getsize(path)
                row = (f"{name:<17}{size:>11}{mib(rss):>16}{seconds:>7.2f}s{code:>5}"
                       f"{saved:>13}")
                if xvfb:
                    peak, shown = program_start(program, args.display, original, folder)
                    row += f"{mib(peak):>15}" + (f"{shown:>14.2f}s" if shown is not None
                                                 else f"{'none':>15}")
                print(row, flush=True)
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
    with open("/proc/loadavg") as f:
        print("load average:", " ".join(f.read().split()[:3]))


if __name__ == "__main__":
    main()
