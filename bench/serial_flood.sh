#!/usr/bin/env bash
# A serial device that talks on its own (a GPS or a modem on the console's port): the program runs
# headless against a pseudo-terminal that a small writer floods with random bytes as fast as the
# line takes them, for SECONDS (default 30). Prints the program's resident memory each second,
# then its peak resident memory and its CPU share over the run, and checks them against the
# limits: under 100 MB resident and under a quarter of a core. Exit status 1 when a limit is
# broken. No console is attached, so the start-up port test fails on the flooded port.
# Usage: bench/serial_flood.sh [SECONDS]   (program from build/bin, or CIRRULON_BIN_DIR)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${CIRRULON_BIN_DIR:-$root/build/bin}
seconds=${1:-30}

python3 - "$bin/cirrulon" "$seconds" <<'PY'
import os, signal, subprocess, sys, tempfile, termios, threading, time, tty

program, seconds = sys.argv[1], int(sys.argv[2])
master, slave = os.openpty()
tty.setraw(slave)
device = os.ttyname(slave)
stop = threading.Event()
written = [0]

def flood():
    chunk = os.urandom(4096)
    while not stop.is_set():
        try:
            written[0] += os.write(master, chunk)
        except BlockingIOError:
            time.sleep(0.001)
        except OSError:
            return

os.set_blocking(master, False)
writer = threading.Thread(target=flood, daemon=True)
writer.start()

def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])

def rss_kib(pid, key="VmRSS"):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0

with tempfile.TemporaryDirectory() as config:
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=config,
               CIRRULON_SERIAL_PORTS=device)
    app = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    hz = os.sysconf("SC_CLK_TCK")
    started = time.monotonic()
    first = cpu_ticks(app.pid)
    for second in range(1, seconds + 1):
        time.sleep(max(0.0, started + second - time.monotonic()))
        if app.poll() is not None:
            print(f"the program ended early with status {app.returncode}")
            sys.exit(1)
        print(f"t={second:3d}s rss={rss_kib(app.pid) / 1024:7.1f} MiB "
              f"flooded={written[0] / 1e6:9.1f} MB")
    elapsed = time.monotonic() - started
    cpu = (cpu_ticks(app.pid) - first) / hz / elapsed
    peak = rss_kib(app.pid, "VmHWM") / 1024
    app.send_signal(signal.SIGTERM)
    try:
        app.wait(timeout=15)
    except subprocess.TimeoutExpired:
        app.kill()
        app.wait()
stop.set()
print(f"flood_peak_rss_mib={peak:.1f}")
print(f"flood_cpu_cores={cpu:.3f}")
print(f"flood_bytes_written={written[0]}")
ok = peak < 100 and cpu < 0.25
print("flood_limits=" + ("met" if ok else "BROKEN"))
sys.exit(0 if ok else 1)
PY
