"""The program against cirrulon-sim with its log path on a FIFO that nobody reads: after three
readings it still answers on its own session bus and quits on SIGTERM; in a second run the path is
mended while the program runs (the FIFO goes away), and every reading kept meanwhile reaches the
new log file exactly once."""

import os
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import app_process  # noqa: E402

BUS_NAME = "com.Pelorant.cirrulon"
OBJECT_PATH = "/com/Pelorant/cirrulon"
INTERFACE = "com.Pelorant.cirrulon.Scripting"
OWN_BUS_MARK = "CIRRULON_LOG_FIFO_OWN_BUS"
# Bounds for waits on the program; none of them is a speed target.
READINGS_S = 120
CALL_S = 10
QUIT_S = 15


def polls(app):
    return sum("ACK for LOOP" in line and "missed" not in line for line in app.lines)


def wait_for_polls(app, count, timeout):
    deadline = time.monotonic() + timeout
    while polls(app) < count and time.monotonic() < deadline:
        app.read_for(0.2)
    return polls(app) >= count


def ping():
    """The reply to a scripting call within CALL_S, or None when the program does not answer."""
    try:
        run = subprocess.run(["gdbus", "call", "--session", "--dest", BUS_NAME, "--object-path",
                              OBJECT_PATH, "--method", INTERFACE + ".HandleEvent", "Crln", "ping",
                              "--timeout", str(CALL_S)],
                             capture_output=True, text=True, timeout=CALL_S + 5)
    except subprocess.TimeoutExpired:
        return None
    return run.stdout.strip() if run.returncode == 0 else None


def run_once(work, name, mend, failures):
    link = os.path.join(work, name + "-tty")
    log = os.path.join(work, name + ".csv")
    config = os.path.join(work, name + "-config")
    os.mkdir(config)
    os.mkfifo(log)
    with open(os.path.join(config, "com.Pelorant.cirrulon.plist"), "w") as f:
        f.write(app_process.LOGGING_PREFERENCES.format(log=log))
    sim = app_process.start_sim(link)
    # Tick scale 100: a 15 s refresh period passes in 150 ms.
    app = app_process.start_app(app_process.app_environment(config, link, tick_scale=100))
    try:
        if not wait_for_polls(app, 3, READINGS_S):
            failures.append(f"{name}: only {polls(app)} readings: " + " | ".join(app.lines[-5:]))
            mend = False
        reply = ping()
        if reply is None:
            failures.append(f"{name}: no answer on the bus after {polls(app)} readings")
        reported = sum("The log file could not be written" in line for line in app.lines)
        if reported != 1:
            failures.append(f"{name}: the FIFO was reported {reported} times, not once")
        if mend:
            os.unlink(log)
            # The readings kept so far arrive with the next poll's export.
            deadline = time.monotonic() + READINGS_S
            while not os.path.exists(log) and time.monotonic() < deadline:
                app.read_for(0.2)
            if not os.path.exists(log):
                failures.append(f"{name}: no log file after the path was mended")
        status = app.stop(QUIT_S)
        if status != 0:
            failures.append(f"{name}: exit status {status} after SIGTERM")
        if mend and os.path.isfile(log):
            with open(log) as f:
                rows = f.read().splitlines()
            # Polls at this tick speed share their time stamps' seconds, so the rows are counted
            # against the acknowledged polls: none lost, none repeated.
            if not rows or not rows[0].startswith("TimeStamp,"):
                failures.append(f"{name}: the log does not start with its header")
            if len(rows) - 1 != polls(app):
                failures.append(f"{name}: {polls(app)} readings, {len(rows) - 1} rows in the log")
        elif not mend and not stat.S_ISFIFO(os.stat(log).st_mode):
            failures.append(f"{name}: the FIFO is gone")
        print(f"{name}: polls={polls(app)} answered={reply is not None} exit={status}")
    finally:
        if app.process.poll() is None:
            app.process.kill()
        sim.stop(5)


def main():
    if os.environ.get(OWN_BUS_MARK) != "1":
        env = dict(os.environ, **{OWN_BUS_MARK: "1"})
        return subprocess.run(["dbus-run-session", "--", sys.executable, __file__],
                              env=env).returncode
    failures = []
    with tempfile.TemporaryDirectory() as work:
        run_once(work, "fifo-kept", False, failures)
        run_once(work, "fifo-mended", True, failures)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
