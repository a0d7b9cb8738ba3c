"""Hostile files at the preferences path, each met by the real program: it reaches its running
state at once, tells "Not a plist file" or keeps the file's values, quits cleanly on SIGTERM, and
never loses the user's bytes nor replaces what is not a regular file."""

import os
import plistlib
import stat
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import app_process  # noqa: E402

PREFS_NAME = "com.Pelorant.cirrulon.plist"
RUNNING = "Quick Port test: Thread Starting"
NOT_A_PLIST = "App: preferences: Not a plist file"
# Start-up is far quicker than this; a load that ran away from its input takes far longer. A
# sanitized build runs a few times slower, and the bounds with it.
SLOWDOWN = app_process.SLOWDOWN
START_BOUND_S = 5.0 * SLOWDOWN
QUIT_BOUND_S = 15.0 * SLOWDOWN
AMPERSANDS = 1 << 20
MANY = 100000


def shared_child_binary():
    """A binary property list whose arrays each refer to one child many times: 156 bytes on disk,
    tens of millions of nodes for a reader that expands every reference."""
    # A count of 15 would announce a longer count field, so 14 is the widest short array.
    fan_outs = [14] * 6 + [9]
    objects = [bytes([0xD1, 1, 2]), b"\x51k"]  # the root {"k": object 2}, and its key
    for level, fan_out in enumerate(fan_outs):
        objects.append(bytes([0xA0 | fan_out]) + bytes([3 + level]) * fan_out)
    objects.append(b"\x09")  # true, the one leaf every path ends in
    out = bytearray(b"bplist00")
    offsets = []
    for obj in objects:
        offsets.append(len(out))
        out += obj
    table = len(out)
    out += bytes(offsets)
    trailer = bytearray(32)
    trailer[6] = 1  # offset size
    trailer[7] = 1  # reference size
    trailer[8:16] = len(objects).to_bytes(8, "big")
    trailer[16:24] = (0).to_bytes(8, "big")
    trailer[24:32] = table.to_bytes(8, "big")
    return bytes(out + trailer)


def expanded_nodes(value, memo=None):
    """Nodes a reader builds when it copies every shared child, counted without copying."""
    memo = {} if memo is None else memo
    key = id(value)
    if key in memo:
        return memo[key]
    if isinstance(value, dict):
        total = 1 + sum(1 + expanded_nodes(v, memo) for v in value.values())
    elif isinstance(value, list):
        total = 1 + sum(expanded_nodes(v, memo) for v in value)
    else:
        total = 1
    memo[key] = total
    return total


def make_bytes(data):
    def make(path):
        with open(path, "wb") as f:
            f.write(data)
    return make


def make_fifo(path):
    os.mkfifo(path, 0o600)


def make_link(target):
    # Devices are only ever linked for reading: the program must never write through the link.
    def make(path):
        os.symlink(target, path)
    return make


def make_folder(path):
    os.mkdir(path)


def describe(path):
    """What sits at the path, without following a link."""
    info = os.lstat(path)
    if stat.S_ISLNK(info.st_mode):
        return ("link", os.readlink(path))
    if stat.S_ISFIFO(info.st_mode):
        return ("fifo", None)
    if stat.S_ISDIR(info.st_mode):
        return ("folder", tuple(sorted(os.listdir(path))))
    return ("file", None)


def bad_copies(config):
    return sorted(name for name in os.listdir(config) if name.startswith(PREFS_NAME + ".bad"))


def check_devices(failures):
    for path, minor in (("/dev/zero", 5), ("/dev/urandom", 9)):
        info = os.lstat(path)
        if not stat.S_ISCHR(info.st_mode) or os.major(info.st_rdev) != 1 \
                or os.minor(info.st_rdev) != minor:
            failures.append(f"{path} is no longer the character device 1,{minor}")


def load_saved(path):
    with open(path, "rb") as f:
        return plistlib.load(f)


def check_fresh_file(label, path, failures, refresh_rate=60000):
    try:
        tree = load_saved(path)
    except Exception as error:  # noqa: BLE001 - any failure to read is the finding
        failures.append(f"{label}: the saved file does not read: {error}")
        return None
    if tree.get("RefreshRate") != refresh_rate:
        failures.append(f"{label}: the saved file holds RefreshRate {tree.get('RefreshRate')!r}, "
                        f"expected {refresh_rate}")
    mode = stat.S_IMODE(os.stat(path).st_mode)
    if mode != 0o600:
        failures.append(f"{label}: the saved file has mode {oct(mode)}")
    return tree


def check_bad_copy(label, config, original, failures):
    copies = bad_copies(config)
    if copies != [PREFS_NAME + ".bad"]:
        failures.append(f"{label}: copies {copies}, expected one {PREFS_NAME}.bad")
        return
    copy = os.path.join(config, copies[0])
    with open(copy, "rb") as f:
        kept = f.read()
    if kept != original:
        failures.append(f"{label}: the .bad copy holds {len(kept)} bytes that differ from the "
                        f"{len(original)} that failed")
    mode = stat.S_IMODE(os.stat(copy).st_mode)
    if mode != 0o600:
        failures.append(f"{label}: the .bad copy has mode {oct(mode)}")


def run_row(label, make, expect, failures, between=None):
    """Starts the program on the file make puts in place, optionally changes the file while the
    program runs, quits, and checks what expect names. Returns the start-up time."""
    with tempfile.TemporaryDirectory(prefix="cirrulon-hostile-") as config:
        path = os.path.join(config, PREFS_NAME)
        make(path)
        before = describe(path)
        original = None
        if before[0] == "file":
            with open(path, "rb") as f:
                original = f.read()

        env = app_process.app_environment(config, "/nonexistent/ttyCIRRULON")
        started = time.monotonic()
        app = app_process.start_app(env)
        running = app.wait_for_line(RUNNING, 60)
        elapsed = time.monotonic() - started
        if not running:
            failures.append(f"{label}: the program did not start: " + " | ".join(app.lines[-5:]))
        elif elapsed > START_BOUND_S:
            failures.append(f"{label}: running after {elapsed:.2f} s")
        if between:
            between(path)
        status = app.stop(QUIT_BOUND_S)
        if status != 0:
            failures.append(f"{label}: exit status {status} after SIGTERM")

        reported = any(NOT_A_PLIST in line for line in app.lines)
        if expect["reported"] != reported:
            failures.append(f"{label}: \"Not a plist file\" "
                            f"{'not reported' if expect['reported'] else 'reported'}")

        kind = expect["kind"]
        if kind == "kept in place":
            # No file of ours: left as it was, and nothing of it copied.
            after = describe(path)
            if after != before:
                failures.append(f"{label}: the path now holds {after}, was {before}")
            if bad_copies(config):
                failures.append(f"{label}: copies made: {bad_copies(config)}")
        elif kind == "damaged":
            check_bad_copy(label, config, original, failures)
            check_fresh_file(label, path, failures)
        elif kind == "values":
            if bad_copies(config):
                failures.append(f"{label}: copies made: {bad_copies(config)}")
            tree = check_fresh_file(label, path, failures)
            if tree is not None and not expect["values"](tree):
                failures.append(f"{label}: the saved file lost the file's values")
        elif kind == "removed":
            check_bad_copy(label, config, original, failures)
            if not os.path.exists(path):
                failures.append(f"{label}: no fresh file was written")
            else:
                # What could be read before the damage is kept, the rest is fresh.
                check_fresh_file(label, path, failures, expect["refresh_rate"])
        elif kind == "repaired":
            check_bad_copy(label, config, original, failures)
            with open(path, "rb") as f:
                if f.read() != expect["repaired"]:
                    failures.append(f"{label}: the repaired file was replaced")
        check_devices(failures)
        return elapsed


def main():
    failures = []

    bomb = shared_child_binary()
    if len(bomb) != 156:
        failures.append(f"the shared-child file is {len(bomb)} bytes, expected 156")
    nodes = expanded_nodes(plistlib.loads(bomb))
    if nodes < 10_000_000:
        failures.append(f"the shared-child file expands to only {nodes} nodes")
    print(f"shared-child file: {len(bomb)} bytes, {nodes:,} nodes when expanded")

    damaged = app_process.preferences(
        b"<key>RefreshRate</key><integer>30000</integer>\n<key>Units</key><dict>")[:-20]
    repaired = plistlib.dumps({"RefreshRate": 120000})

    def remove(path):
        os.remove(path)

    def repair(path):
        with open(path, "wb") as f:
            f.write(repaired)

    rows = [
        ("FIFO", make_fifo, {"reported": True, "kind": "kept in place"}, None),
        ("link to /dev/zero", make_link("/dev/zero"),
         {"reported": True, "kind": "kept in place"}, None),
        ("link to /dev/urandom", make_link("/dev/urandom"),
         {"reported": True, "kind": "kept in place"}, None),
        ("folder", make_folder, {"reported": True, "kind": "kept in place"}, None),
        ("1 MB of &", make_bytes(b"&" * AMPERSANDS), {"reported": True, "kind": "damaged"}, None),
        ("1 MB of & in a string",
         make_bytes(app_process.preferences(
             b"<key>S</key><string>" + b"&" * AMPERSANDS + b"</string>\n")),
         {"reported": False, "kind": "values",
          "values": lambda tree: tree.get("S") == "&" * AMPERSANDS}, None),
        ("100,000 empty dicts in an array",
         make_bytes(app_process.preferences(
             b"<key>A</key><array>" + b"<dict/>" * MANY + b"</array>\n")),
         {"reported": False, "kind": "values",
          "values": lambda tree: tree.get("A") == [{}] * MANY}, None),
        ("100,000 empty dicts in a dict",
         make_bytes(app_process.preferences(
             b"".join(b"<key>k%d</key><dict/>" % i for i in range(MANY)))),
         {"reported": False, "kind": "values",
          "values": lambda tree: all(tree.get(f"k{i}") == {} for i in range(MANY))}, None),
        ("156-byte shared-child binary", make_bytes(bomb),
         {"reported": True, "kind": "damaged"}, None),
        ("removed between load and save", make_bytes(damaged),
         {"reported": True, "kind": "removed", "refresh_rate": 30000}, remove),
        ("repaired between load and save", make_bytes(damaged),
         {"reported": True, "kind": "repaired", "repaired": repaired}, repair),
    ]

    print(f"{'file':<34} {'start-up':>9}  result")
    for label, make, expect, between in rows:
        before = len(failures)
        elapsed = run_row(label, make, expect, failures, between)
        print(f"{label:<34} {elapsed:8.2f}s  {'ok' if len(failures) == before else 'FAIL'}",
              flush=True)

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
