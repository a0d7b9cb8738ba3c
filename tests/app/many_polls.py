"""The program against cirrulon-sim with a short refresh period and a fast tick clock: 200 polls in
a row store 200 readings, each of which reaches the log file exactly once, and the process's
resident memory stays flat."""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import app_process  # noqa: E402

POLLS = 200


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def count_polls(app):
    return sum("ACK for LOOP" in line and "missed" not in line for line in app.lines)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as work:
        link = os.path.join(work, "ttyCIRRULON")
        log = os.path.join(work, "weather.csv")
        config = os.path.join(work, "config")
        os.mkdir(config)
        with open(os.path.join(config, "com.Pelorant.cirrulon.plist"), "w") as f:
            f.write(app_process.LOGGING_PREFERENCES.format(log=log))
        sim = app_process.start_sim(link)
        # Tick scale 100: a 15 s refresh period passes in 150 ms.
        app = app_process.start_app(app_process.app_environment(config, link, tick_scale=100))
        try:
            resident_early = None
            deadline = time.monotonic() + 240
            while count_polls(app) < POLLS and time.monotonic() < deadline:
                app.read_for(0.2)
                if resident_early is None and count_polls(app) >= 20:
                    resident_early = resident_kib(app.process.pid)
            polls_seen = count_polls(app)
            if polls_seen < POLLS:
                failures.append(f"only {polls_seen} polls in time: " + " | ".join(app.lines[-5:]))
            resident_late = resident_kib(app.process.pid)
            status = app.stop(10)
            if status != 0:
                failures.append(f"exit status {status} after SIGTERM")
            polls = count_polls(app)
            missed = sum("missed ACK for LOOP" in line for line in app.lines)
            if missed:
                at = next(i for i, line in enumerate(app.lines) if "missed ACK for LOOP" in line)
                failures.append(f"{missed} polls got no acknowledgement: "
                                + " | ".join(app.lines[max(0, at - 12):at + 1]))
            with open(log) as f:
                rows = f.read().splitlines()
            readings = len(rows) - 1
            if readings != polls:
                failures.append(f"{polls} acknowledged polls, {readings} readings in the log")
            if resident_early and resident_late - resident_early > 3 * 1024:
                failures.append(f"resident memory grew from {resident_early} KiB to "
                                f"{resident_late} KiB over {polls_seen - 20} polls")
            print(f"polls={polls} readings={readings} rss_kib_at_20={resident_early} "
                  f"rss_kib_at_end={resident_late}")
        finally:
            if app.process.poll() is None:
                app.process.kill()
            sim.stop(5)

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
