"""The program against cirrulon-sim with CWOP on and its server on loopback: the packet that the
program itself sends names the software with the project's major version, and decode_aprs reads it.

Usage: cwop_version.py PROJECT_VERSION"""

import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
import app_process  # noqa: E402

PREFERENCES = app_process.preferences("""<key>FirstRun</key><false/>
<key>RefreshRate</key><integer>15000</integer>
<key>Connection</key><dict><key>Baud</key><integer>115200</integer></dict>
<key>Location</key><dict>
<key>Latitude</key><string>45.5</string><key>North</key><true/>
<key>Longitude</key><string>122.25</string><key>West</key><true/>
</dict>
<key>Export</key><dict>
<key>WebServicesRefreshRate</key><integer>15000</integer>
<key>CWOP</key><dict>
<key>Enabled</key><true/><key>ID</key><string>EX1234</string>
<key>Server</key><string>127.0.0.1:{port}</string>
</dict>
</dict>
""")


class CwopServer:
    """Accepts connections on loopback and keeps what each one sent until it closed."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(4)
        self.sock.settimeout(0.5)
        self.port = self.sock.getsockname()[1]
        self.sessions = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while not self._stop.is_set():
            try:
                conn, _ = self.sock.accept()
            except socket.timeout:
                continue
            conn.settimeout(10)
            data = b""
            try:
                while True:
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    data += chunk
            except socket.timeout:
                pass
            conn.close()
            self.sessions.append(data)

    def close(self):
        self._stop.set()
        self._thread.join(timeout=5)
        self.sock.close()


def main():
    version = sys.argv[1]
    major = version.split(".")[0]
    failures = []
    server = CwopServer()
    with tempfile.TemporaryDirectory() as work:
        link = os.path.join(work, "ttyCIRRULON")
        config = os.path.join(work, "config")
        os.mkdir(config)
        with open(os.path.join(config, "com.Pelorant.cirrulon.plist"), "w") as f:
            f.write(PREFERENCES.format(port=server.port))
        sim = app_process.start_sim(link)
        # Tick scale 10: the 15 s upload period passes in 1.5 s.
        app = app_process.start_app(app_process.app_environment(config, link, tick_scale=10))
        try:
            deadline = time.monotonic() + 60
            while not server.sessions and time.monotonic() < deadline:
                app.read_for(0.2)
            if not server.sessions:
                failures.append("no CWOP upload arrived: " + " | ".join(app.lines[-8:]))
            else:
                lines = server.sessions[0].decode("ascii", "replace").split("\r\n")
                if lines[0] != "user EX1234 pass -1":
                    failures.append(f"login line {lines[0]!r}")
                packet = lines[1] if len(lines) > 1 else ""
                tag = re.search(r"eCirrulon(\d+)([A-Z]*)$", packet)
                if not tag:
                    failures.append(f"no software tag at the end of {packet!r}")
                elif tag.group(1) != major:
                    failures.append(f"the packet names version {tag.group(1)}, the project "
                                    f"{version}: {packet!r}")
                decoder = shutil.which("decode_aprs")
                if decoder and packet:
                    decoded = subprocess.run([decoder], input=packet + "\n", text=True,
                                             capture_output=True, timeout=30).stdout
                    if "ERROR" in decoded.upper() or "weather" not in decoded.lower():
                        failures.append(f"decode_aprs does not read it as weather: {decoded}")
                print(f"packet={packet}")
            status = app.stop(10)
            if status != 0:
                failures.append(f"exit status {status} after SIGTERM")
        finally:
            if app.process.poll() is None:
                app.process.kill()
            sim.stop(5)
            server.close()

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
