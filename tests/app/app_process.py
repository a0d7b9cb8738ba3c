"""Starts the built programs for the shell's process tests and reads their trace lines."""

import atexit
import os
import queue
import shutil
import signal
import subprocess
import tempfile
import threading
import time

BIN_DIR = os.environ.get("CIRRULON_BIN_DIR", "build/bin")
# How much slower than an ordinary build the program runs here (3 under the sanitizers): the
# scripts' own bounds on its timing grow by it, as the tests' timeouts do.
SLOWDOWN = float(os.environ.get("CIRRULON_TEST_SLOWDOWN", "1"))


class Program:
    """One running program whose standard error is read line by line on a thread."""

    def __init__(self, args, env):
        self.lines = []
        self._queue = queue.Queue()
        self.process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stderr:
            self._queue.put(line.rstrip("\n"))

    def wait_for_line(self, text, timeout):
        """Waits until a trace line contains text; False when the bound passes first."""
        deadline = time.monotonic() + timeout
        if any(text in line for line in self.lines):
            return True
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            try:
                line = self._queue.get(timeout=left)
            except queue.Empty:
                return False
            self.lines.append(line)
            if text in line:
                return True

    def read_for(self, seconds):
        """Takes in the lines that arrive within the given time."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            try:
                self.lines.append(self._queue.get(timeout=left))
            except queue.Empty:
                return

    def stop(self, timeout):
        """Asks the program to quit as a service manager does; its exit status, or None."""
        self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None
        finally:
            self._reader.join(timeout=5)
            while not self._queue.empty():
                self.lines.append(self._queue.get())


def preferences(body):
    """A preferences file: an XML property list whose root dictionary holds body, its keys and
    values as the file spells them (text, or bytes for a file that need not be text)."""
    head = '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n'
    tail = "</dict>\n</plist>\n"
    if isinstance(body, bytes):
        return head.encode() + body + tail.encode()
    return head + body + tail


# Preferences that poll every 15 s (sped up by the tick scale) and log every reading to {log}.
LOGGING_PREFERENCES = preferences("""<key>RefreshRate</key><integer>15000</integer>
<key>Connection</key><dict><key>Baud</key><integer>115200</integer></dict>
<key>Export</key><dict><key>File</key><dict>
<key>Enabled</key><true/><key>Count</key><integer>1</integer>
<key>Format</key><string>CSV</string><key>CSVHeader</key><true/>
<key>FileName</key><string>{log}</string>
</dict></dict>
""")


def app_environment(config_home, serial_ports, tick_scale=1):
    env = dict(os.environ)
    env["XDG_CONFIG_HOME"] = config_home
    env["CIRRULON_SERIAL_PORTS"] = serial_ports
    env["CIRRULON_TICK_SCALE"] = str(tick_scale)
    env["QT_QPA_PLATFORM"] = "offscreen"
    env["QT_LOGGING_RULES"] = "cirrulon.*.debug=true"
    env.setdefault("XDG_RUNTIME_DIR", private_runtime_dir())
    return env


def private_runtime_dir():
    """A runtime folder of the program's own (0700), removed when the test ends."""
    path = tempfile.mkdtemp(prefix="cirrulon-runtime-")
    atexit.register(shutil.rmtree, path, ignore_errors=True)
    return path


def start_app(env):
    return Program([os.path.join(BIN_DIR, "cirrulon")], env)


def start_sim(link, *args):
    """Starts the simulator and waits (up to 10 s) for its pseudo-terminal's link to appear."""
    sim = Program([os.path.join(BIN_DIR, "cirrulon-sim"), "--link", link, *args], dict(os.environ))
    deadline = time.monotonic() + 10
    while not os.path.exists(link) and time.monotonic() < deadline:
        time.sleep(0.05)
    return sim
