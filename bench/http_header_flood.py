#!/usr/bin/env python3
"""The program as a user starts it (on a display, its preferences under XDG_CONFIG_HOME) with two
weather uploads on: WeatherUnderground's "Server" points at a loopback server that answers every
request with header lines without end (or, with --mode burst, 100,000 header lines at once and then
silence), WeatherForYou's at a healthy loopback server. The console is cirrulon-sim on a
pseudo-terminal.

Prints the program's CPU time and resident memory over the run, what the healthy server received
and when, what the flood server sent, the program's warnings about failed uploads, and how long the
program takes to quit on SIGTERM.

Usage: http_header_flood.py [--bin-dir DIR] [--sim PATH] [--seconds N] [--mode endless|burst]
                            [--xvfb :N] [--offscreen] [--tick-scale X] [--check]
--xvfb starts an X server on that display for the run; without it the program uses $DISPLAY.
The test suite runs it with --offscreen (no display), --tick-scale 10 (uploads every 1.5 s) and
--check: the exit status is then 1 unless the healthy server received an upload, the program used
under a quarter of a core, the flood was said once as a warning and SIGTERM ended the program within
two seconds."""

import argparse
import http.server
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "app"))
import app_process  # noqa: E402

PREFERENCES = """<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
<key>FirstRun</key><false/>
<key>RefreshRate</key><integer>15000</integer>
<key>Connection</key><dict><key>Baud</key><integer>115200</integer></dict>
<key>Export</key><dict>
<key>WebServicesRefreshRate</key><integer>15000</integer>
<key>WeatherUnderground</key><dict>
<key>Enabled</key><true/><key>ID</key><string>KFLOOD1</string>
<key>Password</key><string>flood-pw</string>
<key>Server</key><string>http://127.0.0.1:{flood}</string>
</dict>
<key>WeatherForYou</key><dict>
<key>Enabled</key><true/><key>ID</key><string>PWSOK1</string>
<key>Password</key><string>healthy-pw</string>
<key>Server</key><string>http://127.0.0.1:{healthy}</string>
</dict>
</dict>
</dict>
</plist>
"""

LINE = b"X-Filler: 0123456789abcdefghijklmn\r\n"  # 36 bytes


class FloodServer:
    """Reads a request and answers with header lines that never end (endless) or 100,000 of
    them and silence (burst), on every connection, until the peer closes or the run ends."""

    def __init__(self, mode, stop):
        self.mode = mode
        self.stop = stop
        self.connections = 0
        self.sent = 0
        self.lock = threading.Lock()
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        self.listener.settimeout(0.2)
        while not self.stop.is_set():
            try:
                conn, _ = self.listener.accept()
            except socket.timeout:
                continue
            with self.lock:
                self.connections += 1
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        block = LINE * 1000
        try:
            conn.settimeout(5)
            conn.recv(65536)
            conn.sendall(b"HTTP/1.1 200 OK\r\n")
            if self.mode == "burst":
                conn.sendall(LINE * 100000)
                self._count(len(LINE) * 100000)
                self.stop.wait()
                return
            conn.settimeout(None)
            while not self.stop.is_set():
                conn.sendall(block)
                self._count(len(block))
        except OSError:
            pass
        finally:
            conn.close()

    def _count(self, n):
        with self.lock:
            self.sent += n


class HealthyServer(http.server.ThreadingHTTPServer):
    def __init__(self, started):
        super().__init__(("127.0.0.1", 0), Handler)
        self.started = started
        self.received = []  # seconds since the program's start, path
        threading.Thread(target=self.serve_forever, daemon=True).start()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.server.received.append((time.monotonic() - self.server.started,
                                     self.path.split("?")[0]))
        body = b"success\n"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def proc_cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def proc_status_kib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", default="build/bin")
    parser.add_argument("--sim", default=None, help="cirrulon-sim (default: in --bin-dir)")
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--mode", choices=["endless", "burst"], default="endless")
    parser.add_argument("--xvfb", default=None)
    parser.add_argument("--offscreen", action="store_true")
    parser.add_argument("--tick-scale", default=None)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="cirrulon-flood-")
    stop = threading.Event()
    xvfb = sim = program = None
    try:
        display = os.environ.get("DISPLAY")
        if args.xvfb:
            xvfb = subprocess.Popen(["Xvfb", args.xvfb, "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            display = args.xvfb
            deadline = time.monotonic() + 10
            while subprocess.run(["xdpyinfo", "-display", display], capture_output=True
                                 ).returncode != 0:
                if time.monotonic() > deadline:
                    raise RuntimeError("Xvfb did not start on " + display)
                time.sleep(0.1)
        if not display and not args.offscreen:
            raise RuntimeError("no display: set DISPLAY or pass --xvfb :N")

        flood = FloodServer(args.mode, stop)
        started = time.monotonic()
        healthy = HealthyServer(started)
        config = os.path.join(work, "config")
        os.mkdir(config)
        with open(os.path.join(config, "com.Pelorant.cirrulon.plist"), "w") as f:
            f.write(PREFERENCES.format(flood=flood.port, healthy=healthy.server_address[1]))
        link = os.path.join(work, "ttyCIRRULON")
        sim_path = args.sim or os.path.join(args.bin_dir, "cirrulon-sim")
        sim = app_process.Program([sim_path, "--link", link], dict(os.environ))
        deadline = time.monotonic() + 10
        while not os.path.exists(link) and time.monotonic() < deadline:
            time.sleep(0.05)

        # As a user starts it: a display, the preferences in XDG_CONFIG_HOME, no trace, real
        # time. The serial port list names the simulator; no keyring answers, so the passwords
        # stay in the preferences file.
        env = dict(os.environ)
        for name in ("QT_LOGGING_RULES", "CIRRULON_TICK_SCALE", "QT_QPA_PLATFORM",
                     "WAYLAND_DISPLAY"):
            env.pop(name, None)
        env.update({"XDG_CONFIG_HOME": config, "CIRRULON_SERIAL_PORTS": link,
                    "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(work, "no-bus")})
        if args.offscreen:
            env["QT_QPA_PLATFORM"] = "offscreen"
        else:
            env["DISPLAY"] = display
        if args.tick_scale:
            env["CIRRULON_TICK_SCALE"] = args.tick_scale
        env.setdefault("XDG_RUNTIME_DIR", app_process.private_runtime_dir())
        started = time.monotonic()
        healthy.started = started
        program = app_process.Program([os.path.join(args.bin_dir, "cirrulon")], env)
        pid = program.process.pid
        time.sleep(2)
        cpu_start = proc_cpu_seconds(pid)
        rss_start = proc_status_kib(pid, "VmRSS")
        program.read_for(args.seconds - 2)
        cpu = proc_cpu_seconds(pid) - cpu_start
        rss_end = proc_status_kib(pid, "VmRSS")
        peak = proc_status_kib(pid, "VmHWM")
        quit_started = time.monotonic()
        status = program.stop(timeout=30)
        quit_seconds = time.monotonic() - quit_started
        stop.set()

        window = args.seconds - 2
        print(f"mode={args.mode} run_seconds={args.seconds} program={args.bin_dir}")
        print(f"cpu_seconds={cpu:.2f} over {window} s (cpu_percent={100 * cpu / window:.1f})")
        print(f"rss_kib start={rss_start} end={rss_end} peak={peak}")
        times = " ".join(f"{t:.1f}" for t, _ in healthy.received)
        print(f"healthy_server_requests={len(healthy.received)} at_seconds=[{times}]")
        print(f"flood_server connections={flood.connections} sent_mb={flood.sent / 1e6:.1f}")
        print(f"sigterm_quit_seconds={quit_seconds:.2f} exit_status={status}")
        warnings = [line for line in program.lines if "upload failed" in line]
        print(f"upload_warnings={len(warnings)}")
        for line in warnings:
            print("  " + line)
        failures = [f"a password reached standard error ({secret})"
                    for secret in ("flood-pw", "healthy-pw")
                    if any(secret in line for line in program.lines)]
        if args.check:
            if not healthy.received:
                failures.append("the healthy server received nothing")
            if cpu > 0.25 * window:
                failures.append(f"{cpu:.2f} s of CPU in {window} s")
            if len(warnings) != 1 or "Weather Underground" not in warnings[0]:
                failures.append("the flood was not said exactly once")
            if status is None or quit_seconds > 2:
                failures.append(f"SIGTERM took {quit_seconds:.2f} s (exit status {status})")
        for failure in failures:
            print("FAIL: " + failure)
        return 1 if failures else 0
    finally:
        stop.set()
        for process in (program.process if program else None, sim.process if sim else None,
                        xvfb):
            if process and process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
