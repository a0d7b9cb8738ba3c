"""The program on a real X server under real window managers (Openbox, and xfwm4, which centres the
main monitor on the screen): the two temperature windows open clear of each other, and the About
box opens centred on the screen. Exits 77 (skipped) where Xvfb, xdotool, xwininfo or a window
manager is missing.

Usage: window_manager_placement.py [WINDOW-MANAGER...]; CIRRULON_SHOTS_DIR keeps a screenshot of
each (ImageMagick's import)."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import app_process

SKIP = 77
SCREEN = (1280, 800)
MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    # Its compositor would only slow the screenshots; the placement is the same without it.
    "xfwm4": ["xfwm4", "--compositor=off", "--sm-client-disable"],
}
PREFERENCES = app_process.preferences("""<key>FirstRun</key><false/>
<key>RefreshRate</key><integer>15000</integer>
<key>Connection</key><dict><key>Baud</key><integer>115200</integer></dict>
""")


def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds * app_process.SLOWDOWN
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    return condition()


class Display:
    def __init__(self, manager):
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
             f"{SCREEN[0]}x{SCREEN[1]}x24"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.name = ":" + self.xvfb.stdout.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.home = tempfile.mkdtemp(prefix="cirrulon-wm-home-")
        self.env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        # A session bus of the manager's own: xfwm4 reads its settings over it. In a process
        # group of its own, so that the bus and what it started for the manager (an
        # accessibility bus) end with it.
        self.manager = subprocess.Popen(["dbus-run-session", "--", *MANAGERS[manager]],
                                        env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        # The manager is up once it owns the screen's selection.
        wait_until(lambda: "_NET_SUPPORTING_WM_CHECK" in self.run("xprop", "-root"), 20)

    def run(self, *args):
        return subprocess.run(args, env=self.env, capture_output=True, text=True,
                              timeout=30).stdout

    def windows(self, pid, name):
        out = self.run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                       "--name", name)
        return [w for w in out.split()]

    def frame(self, window):
        """The window on the screen with the manager's frame around it: x, y, width, height."""
        info = self.run("xwininfo", "-id", window)
        numbers = {key: int(value) for key, value in re.findall(
            r"(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s+(-?\d+)", info)}
        extents = re.findall(r"\d+", self.run("xprop", "-id", window, "_NET_FRAME_EXTENTS")
                             .partition("=")[2])
        left, right, top, bottom = (int(e) for e in extents) if len(extents) == 4 else (0,) * 4
        return (numbers["Absolute upper-left X"] - left, numbers["Absolute upper-left Y"] - top,
                numbers["Width"] + left + right, numbers["Height"] + top + bottom)

    def close(self):
        # dbus-run-session does not pass a signal on to its bus.
        try:
            os.killpg(self.manager.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        for process in (self.manager, self.xvfb):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
        try:
            os.killpg(self.manager.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        shutil.rmtree(self.home, ignore_errors=True)


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def run_manager(manager, work):
    failures = []
    display = Display(manager)
    config = tempfile.mkdtemp(dir=work, prefix="config-")
    with open(os.path.join(config, "com.Pelorant.cirrulon.plist"), "w") as f:
        f.write(PREFERENCES)
    link = os.path.join(work, f"tty-{manager}")
    sim = app_process.start_sim(link, "--quiet")
    env = app_process.app_environment(config, link)
    env.update({k: display.env[k] for k in ("DISPLAY", "HOME")})
    env.pop("QT_QPA_PLATFORM")
    app = app_process.Program([os.path.join(app_process.BIN_DIR, "cirrulon")], env)
    try:
        # The splash first: centred on the screen.
        splash = wait_until(lambda: [w for w in display.windows(app.process.pid, "")
                                     if display.frame(w)[2:] == (400, 293)], 30)
        if not splash:
            failures.append("no splash")
        else:
            x, y, w, h = display.frame(splash[0])
            if abs(x + w / 2 - SCREEN[0] / 2) > 2 or abs(y + h / 2 - SCREEN[1] / 2) > 2:
                failures.append(f"the splash opens at {x},{y}")
        main = wait_until(lambda: display.windows(app.process.pid, "^Cirrulon Monitor"), 40)
        if not main:
            return failures + ["the main monitor did not open"]
        # The manager runs and manages the program's windows.
        managed = wait_until(lambda: str(int(main[0])) in " ".join(
            str(int(w, 16)) for w in re.findall(r"0x[0-9a-f]+", display.run(
                "xprop", "-root", "_NET_CLIENT_LIST"))), 10)
        if display.manager.poll() is not None or not managed:
            return failures + [f"{manager} does not manage the windows"]
        for key in ("ctrl+i", "ctrl+alt+i"):
            display.run("xdotool", "windowactivate", "--sync", main[0])
            display.run("xdotool", "key", "--clearmodifiers", key)
            wait_until(lambda: len(display.windows(app.process.pid, "^$")) >= (
                1 if key == "ctrl+i" else 2), 10)
        floats = wait_until(lambda: [w for w in display.windows(app.process.pid, "^$")
                                     if display.frame(w)[3] < 80], 10)
        frames = [display.frame(w) for w in floats]
        if len(frames) != 2:
            failures.append(f"{len(frames)} temperature windows on screen, expected 2")
        elif overlap(frames[0], frames[1]):
            failures.append(f"the temperature windows overlap: {frames}")
        for frame in frames:
            if frame[0] < 0 or frame[1] < 0 or frame[0] + frame[2] > SCREEN[0] or \
                    frame[1] + frame[3] > SCREEN[1]:
                failures.append(f"a temperature window off the screen: {frame}")
        print(f"--- {manager}: main {display.frame(main[0])}, temperature windows {frames}")
        shots = os.environ.get("CIRRULON_SHOTS_DIR")
        if shots:
            display.run("import", "-window", "root", os.path.join(shots, f"floats-{manager}.png"))
    finally:
        status = app.stop(15)
        sim.stop(5)
        display.close()
    if status != 0:
        failures.append(f"exit status {status}")
    return [f"{manager}: {failure}" for failure in failures]


def main():
    for tool in ("Xvfb", "xdotool", "xwininfo", "xprop", "dbus-run-session"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed")
            return SKIP
    wanted = sys.argv[1:] or list(MANAGERS)
    managers = [m for m in wanted if shutil.which(MANAGERS[m][0])]
    if not managers:
        print(f"SKIP: none of {wanted} is installed")
        return SKIP
    work = tempfile.mkdtemp(prefix="cirrulon-wm-")
    failures = []
    try:
        for manager in managers:
            failures.extend(run_manager(manager, work))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
