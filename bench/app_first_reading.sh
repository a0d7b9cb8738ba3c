#!/usr/bin/env bash
# Time to the first reading at real speed (tick scale 1) against cirrulon-sim: from the start-up
# port test's first trace line to the first decoded LOOP reply, over RUNS starts (default 3). Each
# wait ends when the console's answer is there; the start-up wait, the poll's wake-up wait and its
# reply wait bound it at 800 ticks, 13333 ms. Headless (offscreen platform).
# Usage: bench/app_first_reading.sh [RUNS]   (programs from build/bin, or CIRRULON_BIN_DIR)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${CIRRULON_BIN_DIR:-$root/build/bin}
runs=${1:-3}

python3 - "$bin" "$runs" <<'PY'
import os, queue, signal, statistics, subprocess, sys, tempfile, threading, time

bin_dir, runs = sys.argv[1], int(sys.argv[2])
PREFERENCES = """<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
<key>RefreshRate</key><integer>600000</integer>
<key>Connection</key><dict><key>Baud</key><integer>19200</integer></dict>
</dict>
</plist>
"""
start_marker = "Quick Port test: Thread Starting"
reading_marker = "weatherMod: parseWeatherPacket"
bound_ms = 800 * 1000 / 60
times = []
for run in range(runs):
    with tempfile.TemporaryDirectory() as work:
        link = os.path.join(work, "ttyCIRRULON")
        config = os.path.join(work, "config")
        os.mkdir(config)
        with open(os.path.join(config, "com.Pelorant.cirrulon.plist"), "w") as f:
            f.write(PREFERENCES)
        sim = subprocess.Popen([os.path.join(bin_dir, "cirrulon-sim"), "--link", link],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.exists(link) and time.monotonic() < deadline:
            time.sleep(0.05)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=config,
                   CIRRULON_SERIAL_PORTS=link, CIRRULON_TICK_SCALE="1",
                   QT_LOGGING_RULES="cirrulon.*.debug=true")
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)
        env.setdefault("XDG_RUNTIME_DIR", runtime)
        app = subprocess.Popen([os.path.join(bin_dir, "cirrulon")], env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
        lines = queue.Queue()

        def read():
            for line in app.stderr:
                lines.put((time.monotonic(), line))

        threading.Thread(target=read, daemon=True).start()
        started = None
        deadline = time.monotonic() + 60
        try:
            while time.monotonic() < deadline:
                try:
                    at, line = lines.get(timeout=1)
                except queue.Empty:
                    continue
                if started is None and start_marker in line:
                    started = at
                elif started is not None and reading_marker in line:
                    times.append((at - started) * 1000)
                    break
        finally:
            app.send_signal(signal.SIGTERM)
            try:
                app.wait(timeout=15)
            except subprocess.TimeoutExpired:
                app.kill()
            sim.send_signal(signal.SIGTERM)
            sim.wait(timeout=5)
    if len(times) <= run:
        sys.exit(f"run {run + 1}: no reading within 60 s")
    print(f"run {run + 1}: {times[-1]:.0f} ms ({times[-1] / bound_ms * 100:.2f} % "
          f"of the {bound_ms:.0f} ms bound)")
print(f"first_reading_median_ms={statistics.median(times):.0f}")
PY
