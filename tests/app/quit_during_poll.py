"""The program against cirrulon-sim: SIGTERM while a poll holds the line ends the process within
its bound, with the preferences saved."""

import os
import plistlib
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import app_process  # noqa: E402

# The quit's own bound for its close steps, and slack for the process to end.
QUIT_BOUND_S = 5 + 3


def main():
    failures = []
    with tempfile.TemporaryDirectory() as work:
        link = os.path.join(work, "ttyCIRRULON")
        sim = app_process.start_sim(link)
        config = os.path.join(work, "config")
        os.mkdir(config)
        # Tick scale 2: the start-up port test waits 5 s, each wake-up try of a poll 0.8 s.
        app = app_process.start_app(app_process.app_environment(config, link, tick_scale=2))
        try:
            if not app.wait_for_line("Quick Port test: Initial Refresh All Windows", 30):
                failures.append("no console found: " + " | ".join(app.lines[-8:]))
            elif not app.wait_for_line("weatherMod: refreshWeather: try 1", 10):
                failures.append("no poll started: " + " | ".join(app.lines[-8:]))
            else:
                started = time.monotonic()
                status = app.stop(QUIT_BOUND_S)
                took = time.monotonic() - started
                if status != 0:
                    failures.append(f"exit status {status}, {took:.1f} s after SIGTERM")
                quit_at = next((i for i, l in enumerate(app.lines) if "App: quit" in l), None)
                poll_at = max(i for i, l in enumerate(app.lines)
                              if "weatherMod: refreshWeather: try 1" in l)
                if quit_at is None or quit_at < poll_at:
                    failures.append("the quit did not come during a poll")
                elif any("ACK for LOOP" in l for l in app.lines[poll_at:quit_at]):
                    failures.append("the poll had ended before the quit")
                path = os.path.join(config, "com.Pelorant.cirrulon.plist")
                try:
                    with open(path, "rb") as f:
                        tree = plistlib.load(f)
                    if tree.get("RefreshRate") != 60000:
                        failures.append("saved preferences lack RefreshRate")
                except OSError as error:
                    failures.append(f"preferences not saved: {error}")
        finally:
            if app.process.poll() is None:
                app.process.kill()
            sim.stop(5)

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
