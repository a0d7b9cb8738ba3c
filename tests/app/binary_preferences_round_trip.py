"""The real program started on a binary preferences file that holds, in keys of its own, every edge
value the binary form carries (dates of years 1 and 9999 with fractions of a second, integers
over the signed and unsigned 64-bit range, infinities, NaN, -0.0, texts and keys with NUL and
control characters, references, empty containers), then quit: the file it wrote back is still
binary and plistlib reads every one of those values back equal."""

import os
import plistlib
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "prefs"))
import app_process  # noqa: E402
from plistlib_round_trip import edge_tree, same  # noqa: E402

PREFS_NAME = "com.Pelorant.cirrulon.plist"
RUNNING = "Quick Port test: Thread Starting"


def main():
    failures = []
    edges = {f"Edge {key}": value for key, value in edge_tree(binary=True).items()}
    with tempfile.TemporaryDirectory(prefix="cirrulon-binary-prefs-") as config:
        path = os.path.join(config, PREFS_NAME)
        with open(path, "wb") as f:
            plistlib.dump(dict(edges, RefreshRate=60000), f, fmt=plistlib.FMT_BINARY,
                          sort_keys=False)
        with open(path, "rb") as f:
            # What plistlib reads from the file as written is what must come back.
            edges = {key: value for key, value in plistlib.load(f).items() if key in edges}
        app = app_process.start_app(app_process.app_environment(config, "/nonexistent/ttyX"))
        if not app.wait_for_line(RUNNING, 60):
            failures.append("the program did not start: " + " | ".join(app.lines[-5:]))
        status = app.stop(15)
        if status != 0:
            failures.append(f"exit status {status} after SIGTERM")
        bad = [name for name in os.listdir(config) if name.startswith(PREFS_NAME + ".bad")]
        if bad:
            failures.append(f"the file was taken for damaged: {bad}")
        with open(path, "rb") as f:
            saved = f.read()
        if not saved.startswith(b"bplist00"):
            failures.append("the file written back is no longer binary")
        tree = plistlib.loads(saved)
        if tree.get("RefreshRate") != 60000:
            failures.append(f"RefreshRate is {tree.get('RefreshRate')!r}")
        for key, value in edges.items():
            if key not in tree:
                failures.append(f"{key!r} is gone")
            elif not same(value, tree[key]):
                failures.append(f"{key!r}: wrote {value!r}, read back {tree[key]!r}")
    print(f"{len(edges)} edge values, {len(failures)} failures")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
