"""The program against a port another program holds: a GPS reader that keeps the line open at
4800 bit/s in canonical mode. Over a minute and a quarter of the program's time (tick scale 10:
about eight seconds) the start-up test and its retests neither write to the line nor change its
settings, and the holder is named once. Once the reader has gone, the next retest takes up the
console that answers there, and at quit the line is put back as the program found it."""

import os
import queue
import select
import sys
import tempfile
import termios
import threading
import subprocess
import time

sys.path.insert(0, os.path.dirname(__file__))
import app_process  # noqa: E402

TICK_SCALE = 10
# The start-up test and five retests, one a refresh (15 s) apart: 75 s of the program's time.
TESTS_WHILE_HELD = 6

# The reader: names itself, opens the line, sets it as a GPS reader does and holds it until told.
HOLDER = r"""
import ctypes, os, sys, termios
ctypes.CDLL(None).prctl(15, b"gps-reader", 0, 0, 0)
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
attrs = termios.tcgetattr(fd)
attrs[3] |= termios.ICANON | termios.ECHO
attrs[4] = attrs[5] = termios.B4800
termios.tcsetattr(fd, termios.TCSANOW, attrs)
print("holding", flush=True)
sys.stdin.readline()
"""

PREFERENCES = app_process.preferences("""<key>RefreshRate</key><integer>15000</integer>
<key>Connection</key><dict><key>Baud</key><integer>10</integer></dict>
""")


def pending(fd):
    """What waits to be read on fd now, without waiting."""
    data = b""
    while select.select([fd], [], [], 0)[0]:
        chunk = os.read(fd, 4096)
        if not chunk:
            break
        data += chunk
    return data


class Console(threading.Thread):
    """Answers each wake-up on the master side as a console does; nothing else."""

    def __init__(self, master):
        super().__init__(daemon=True)
        self.master = master
        self.stopping = threading.Event()

    def run(self):
        while not self.stopping.is_set():
            if not select.select([self.master], [], [], 0.2)[0]:
                continue
            for byte in os.read(self.master, 4096):
                if byte == 0x0D:
                    os.write(self.master, b"\n\r")


def wait_for_count(app, text, count, timeout):
    """Waits until count lines of the program contain text; False when the bound passes first."""
    deadline = time.monotonic() + timeout
    while sum(text in line for line in app.lines) < count:
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        try:
            app.lines.append(app._queue.get(timeout=left))
        except queue.Empty:
            return False
    return True


def main():
    failures = []
    # The line's far end is the test's: it holds the master and, as a simulator does, a slave
    # descriptor of its own, so the line stays up when the reader goes.
    master, own_slave = os.openpty()
    path = os.ttyname(own_slave)
    holder = subprocess.Popen([sys.executable, "-c", HOLDER, path], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    if holder.stdout.readline().strip() != "holding":
        print("FAIL: the reader did not start")
        return 1
    found = termios.tcgetattr(master)
    with tempfile.TemporaryDirectory() as work:
        config = os.path.join(work, "config")
        os.mkdir(config)
        prefs = os.path.join(config, "com.Pelorant.cirrulon.plist")
        with open(prefs, "w") as file:
            file.write(PREFERENCES)
        env = app_process.app_environment(config, path, tick_scale=TICK_SCALE)
        env["QT_MESSAGE_PATTERN"] = "%{type} %{category}: %{message}"
        app = app_process.start_app(env)
        console = Console(master)
        try:
            bound = 60 * app_process.SLOWDOWN
            if not wait_for_count(app, "Quick Port test: Thread Ending", TESTS_WHILE_HELD, bound):
                failures.append("fewer port tests than expected: " + " | ".join(app.lines[-6:]))
            written = pending(master)
            if written:
                failures.append(f"{len(written)} bytes written to the held line: {written!r}")
            if termios.tcgetattr(master) != found:
                failures.append("the held line's settings changed")
            holder_pid = str(holder.pid)
            told = [l for l in app.lines if "gps-reader" in l and l.startswith("warning")]
            if len(told) != 1 or holder_pid not in told[0]:
                failures.append(f"the holder told {len(told)} times: {told}")

            # The reader goes; the console on the line answers the next retest.
            holder.stdin.write("\n")
            holder.stdin.flush()
            holder.wait(timeout=10)
            console.start()
            if not app.wait_for_line("Quick Port test: Ping 1 acknowledged", bound):
                failures.append("the freed port's console was not taken up: "
                                + " | ".join(app.lines[-6:]))
        finally:
            status = app.stop(10 * app_process.SLOWDOWN)
            console.stopping.set()
            if console.is_alive():
                console.join(timeout=5)
            if holder.poll() is None:
                holder.kill()
                holder.wait()
        if status != 0:
            failures.append(f"exit status {status}")
        if termios.tcgetattr(master) != found:
            failures.append("the line was not put back as found at quit")
    os.close(own_slave)
    os.close(master)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("the holder told once:", told[0])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
