#!/usr/bin/env bash
# Start-up time of the application: from the start of the process until its event loop runs with
# the preferences loaded and the run-time objects made (the start-up port test's first trace line),
# over RUNS starts (default 10) with a fresh preferences folder each time; prints each time and the
# median. Headless (offscreen platform), no console attached.
# Usage: bench/app_startup.sh [RUNS]   (program from build/bin, or CIRRULON_BIN_DIR)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${CIRRULON_BIN_DIR:-$root/build/bin}
runs=${1:-10}

python3 - "$bin/cirrulon" "$runs" <<'PY'
import os, signal, statistics, subprocess, sys, tempfile, time

program, runs = sys.argv[1], int(sys.argv[2])
marker = "Quick Port test: Thread Starting"
times = []
for run in range(runs):
    with tempfile.TemporaryDirectory() as config:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=config,
                   CIRRULON_SERIAL_PORTS="/nonexistent/tty",
                   QT_LOGGING_RULES="cirrulon.*.debug=true")
        started = time.monotonic()
        app = subprocess.Popen([program], env=env, stderr=subprocess.PIPE, text=True)
        for line in app.stderr:
            if marker in line:
                times.append((time.monotonic() - started) * 1000)
                break
        app.send_signal(signal.SIGTERM)
        app.communicate(timeout=15)
    print(f"run {run + 1}: {times[-1]:.1f} ms")
print(f"startup_median_ms={statistics.median(times):.1f}")
print(f"startup_min_ms={min(times):.1f}")
PY
