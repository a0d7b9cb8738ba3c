"""The program on a real X server under real window managers (Openbox, and xfwm4, which centres the
main monitor on the screen), on screens of more than one size and at scale 2: the two temperature
windows open where their rule puts their frames (the indoor one centred on the screen, the outdoor
one centred over the main monitor, moved just clear of the other where both would meet), in either
order, with neither frame on the other and no window over either one's text; and the splash opens
centred on the screen. Exits 77 (skipped) where Xvfb, xdotool, xwininfo or a window manager is
missing.

Usage: window_manager_placement.py [WINDOW-MANAGER...]; CIRRULON_SHOTS_DIR keeps a screenshot of
each run (ImageMagick's import)."""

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
# Screen size and Qt's scale factor. On the 2560x1600 screen at scale 2 the program lays out as on
# 1280x800, with every pixel doubled and the managers' frames left at their own size.
SCREENS = [((1280, 800), 1), ((1600, 1000), 1), ((2560, 1600), 2)]
MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    # Its compositor would only slow the screenshots; the placement is the same without it.
    "xfwm4": ["xfwm4", "--compositor=off", "--sm-client-disable"],
    # The main monitor without a frame, centred on the screen: the frame the program finds
    # around its front window is not the one the temperature windows get.
    "openbox-bare-main": ["openbox", "--sm-disable", "--config-file", "{home}/rc.xml"],
}
BARE_MAIN_RC = """<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications>
    <application title="Cirrulon Monitor*">
      <decor>no</decor>
      <position force="yes"><x>center</x><y>center</y></position>
    </application>
  </applications>
</openbox_config>
"""
# Each manager on each screen; the bare main monitor on one.
RUNS = [(manager, screen, scale) for manager in ("openbox", "xfwm4")
        for screen, scale in SCREENS] + [("openbox-bare-main", (1600, 1000), 1)]
PREFERENCES = app_process.preferences("""<key>FirstRun</key><false/>
<key>RefreshRate</key><integer>15000</integer>
<key>Connection</key><dict><key>Baud</key><integer>115200</integer></dict>
""")
# The room the program leaves between two temperature windows, in its own (unscaled) pixels.
FLOAT_GAP = 8
INSIDE_KEY, OUTSIDE_KEY = "ctrl+i", "ctrl+alt+i"


def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds * app_process.SLOWDOWN
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    return condition()


class Display:
    def __init__(self, manager, screen):
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
             f"{screen[0]}x{screen[1]}x24"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.name = ":" + self.xvfb.stdout.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.home = tempfile.mkdtemp(prefix="cirrulon-wm-home-")
        self.env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        if manager == "openbox-bare-main":
            with open(os.path.join(self.home, "rc.xml"), "w") as f:
                f.write(BARE_MAIN_RC)
        # A session bus of the manager's own: xfwm4 reads its settings over it. In a process
        # group of its own, so that the bus and what it started for the manager (an
        # accessibility bus) end with it.
        command = [arg.format(home=self.home) for arg in MANAGERS[manager]]
        self.manager = subprocess.Popen(["dbus-run-session", "--", *command], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        # The manager is up once it owns the screen's selection.
        wait_until(lambda: "_NET_SUPPORTING_WM_CHECK" in self.run("xprop", "-root"), 20)

    def run(self, *args):
        return subprocess.run(args, env=self.env, capture_output=True, text=True,
                              timeout=30).stdout

    def windows(self, pid, name):
        out = self.run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                       "--name", name)
        return [w for w in out.split()]

    def client(self, window):
        """The window's own area on the screen, without the manager's frame: x, y, width,
        height."""
        info = self.run("xwininfo", "-id", window)
        numbers = {key: int(value) for key, value in re.findall(
            r"(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s+(-?\d+)", info)}
        return (numbers["Absolute upper-left X"], numbers["Absolute upper-left Y"],
                numbers["Width"], numbers["Height"])

    def frame(self, window):
        """The window on the screen with the manager's frame around it: x, y, width, height."""
        x, y, width, height = self.client(window)
        extents = re.findall(r"\d+", self.run("xprop", "-id", window, "_NET_FRAME_EXTENTS")
                             .partition("=")[2])
        left, right, top, bottom = (int(e) for e in extents) if len(extents) == 4 else (0,) * 4
        return (x - left, y - top, width + left + right, height + top + bottom)

    def stacking(self):
        """The managed windows, bottom first."""
        return [str(int(w, 16)) for w in re.findall(r"0x[0-9a-f]+", self.run(
            "xprop", "-root", "_NET_CLIENT_LIST_STACKING"))]

    def work_area(self, screen):
        numbers = [int(n) for n in re.findall(r"\d+", self.run(
            "xprop", "-root", "_NET_WORKAREA").partition("=")[2])]
        return tuple(numbers[:4]) if len(numbers) >= 4 else (0, 0, *screen)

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


def centre(rect):
    return (rect[0] + rect[2] / 2, rect[1] + rect[3] / 2)


def check_floats(display, pid, order, main, area, scale, shot=None):
    """Opens the temperature windows in the given order over the main monitor, checks where
    they stand and closes them again; the failures found."""
    for count, key in enumerate(order, 1):
        display.run("xdotool", "windowactivate", "--sync", main)
        display.run("xdotool", "key", "--clearmodifiers", key)
        wait_until(lambda: len(temperature_windows(display, pid, scale)) >= count, 10)
    windows = temperature_windows(display, pid, scale)
    if set(windows) != {"inside", "outside"}:
        return [f"temperature windows on screen: {sorted(windows)}, expected inside and outside"]
    first, second = order_names(order)
    # A window may still move once its manager has framed it: the places are read until they
    # are right, within a bound.
    wait_until(lambda: not placement_failures(display, windows, first, main, area, scale), 5)
    failures = placement_failures(display, windows, first, main, area, scale)
    frames = {which: display.frame(w) for which, w in windows.items()}
    print(f"    {first} then {second}: main {display.frame(main)}, inside {frames['inside']}, "
          f"outside {frames['outside']}")
    if shot:
        display.run("import", "-window", "root", shot)
    # Both close again, from the main monitor.
    for key in order:
        display.run("xdotool", "windowactivate", "--sync", main)
        display.run("xdotool", "key", "--clearmodifiers", key)
    if not wait_until(lambda: not temperature_windows(display, pid, scale), 10):
        failures.append("the temperature windows did not close")
    return [f"{first} then {second}: {failure}" for failure in failures]


def placement_failures(display, windows, first, main, area, scale):
    """What is wrong with where the temperature windows stand, the `first` one opened first."""
    failures = []
    second = "outside" if first == "inside" else "inside"
    frames = {which: display.frame(w) for which, w in windows.items()}
    # Rounding to the program's pixels at the scale, and the halves of odd sizes.
    slack = 2 * scale
    rule = {"inside": centre(area), "outside": centre(display.frame(main))}
    for which, frame in frames.items():
        if abs(centre(frame)[0] - rule[which][0]) > slack:
            failures.append(f"the {which} window's frame {frame} is not centred at x "
                            f"{rule[which][0]}")
        if frame[0] < area[0] or frame[1] < area[1] or frame[0] + frame[2] > area[0] + area[2] \
                or frame[1] + frame[3] > area[1] + area[3]:
            failures.append(f"the {which} window {frame} is off the work area {area}")
    # The first opens at its place; the second at its own unless that meets the first, and then
    # just clear of it, below or above.
    if abs(centre(frames[first])[1] - rule[first][1]) > slack:
        failures.append(f"the {first} window, opened first, has its frame {frames[first]} off "
                        f"its place centred at y {rule[first][1]}")
    if overlap(frames["inside"], frames["outside"]):
        failures.append(f"the temperature windows' frames overlap: {frames}")
    elif abs(centre(frames[second])[1] - rule[second][1]) > slack:
        upper, lower = sorted(frames.values(), key=lambda f: f[1])
        gap = lower[1] - (upper[1] + upper[3])
        if gap > (FLOAT_GAP + 2) * scale:
            failures.append(f"the {second} window stands {gap} pixels from the {first} one, "
                            f"further than it needs to clear it: {frames}")
    # Nothing stacked above a temperature window lies over its text.
    stack = display.stacking()
    for which, window in windows.items():
        own = str(int(window))
        if own not in stack:
            failures.append(f"the {which} window is not managed")
            continue
        text = display.client(window)
        for above in stack[stack.index(own) + 1:]:
            if overlap(text, display.frame(above)):
                failures.append(f"window {above} lies over the {which} window's text {text}")
    return failures


def order_names(order):
    return ["inside" if key == INSIDE_KEY else "outside" for key in order]


def temperature_windows(display, pid, scale):
    """The program's temperature windows on screen, by their text's side: inside or outside.
    Both have no title; the outdoor one is the wider."""
    small = [w for w in display.windows(pid, "^$") if display.client(w)[3] < 40 * scale]
    if len(small) == 2:
        narrow, wide = sorted(small, key=lambda w: display.client(w)[2])
        return {"inside": narrow, "outside": wide}
    return {("inside" if display.client(w)[2] < 85 * scale else "outside"): w for w in small}


def run_manager(manager, screen, scale, work):
    failures = []
    display = Display(manager, screen)
    config = tempfile.mkdtemp(dir=work, prefix="config-")
    with open(os.path.join(config, "com.Pelorant.cirrulon.plist"), "w") as f:
        f.write(PREFERENCES)
    link = os.path.join(work, f"tty-{manager}-{screen[0]}")
    sim = app_process.start_sim(link, "--quiet")
    env = app_process.app_environment(config, link)
    env.update({k: display.env[k] for k in ("DISPLAY", "HOME")})
    env.pop("QT_QPA_PLATFORM")
    env["QT_SCALE_FACTOR"] = str(scale)
    app = app_process.Program([os.path.join(app_process.BIN_DIR, "cirrulon")], env)
    try:
        # The splash first: centred on the screen.
        splash = wait_until(lambda: [w for w in display.windows(app.process.pid, "")
                                     if display.frame(w)[2:] == (400 * scale, 293 * scale)], 30)
        if not splash:
            failures.append("no splash")
        else:
            x, y = centre(display.frame(splash[0]))
            if abs(x - screen[0] / 2) > 2 * scale or abs(y - screen[1] / 2) > 2 * scale:
                failures.append(f"the splash is centred at {x},{y}")
        main = wait_until(lambda: display.windows(app.process.pid, "^Cirrulon Monitor"), 40)
        if not main:
            return failures + ["the main monitor did not open"]
        # The manager runs and manages the program's windows.
        managed = wait_until(lambda: str(int(main[0])) in display.stacking(), 10)
        if display.manager.poll() is not None or not managed:
            return failures + [f"{manager} does not manage the windows"]
        area = display.work_area(screen)
        print(f"--- {manager} {screen[0]}x{screen[1]} scale {scale}: main "
              f"{display.frame(main[0])}")
        shots = os.environ.get("CIRRULON_SHOTS_DIR")
        for order in ([INSIDE_KEY, OUTSIDE_KEY], [OUTSIDE_KEY, INSIDE_KEY]):
            shot = shots and order[0] == INSIDE_KEY and os.path.join(
                shots, f"floats-{manager}-{screen[0]}x{screen[1]}-scale{scale}.png")
            failures.extend(check_floats(display, app.process.pid, order, main[0], area, scale,
                                         shot))
    finally:
        status = app.stop(15)
        sim.stop(5)
        display.close()
    if status != 0:
        failures.append(f"exit status {status}")
    return [f"{manager} {screen[0]}x{screen[1]} scale {scale}: {failure}"
            for failure in failures]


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
        for manager, screen, scale in RUNS:
            if manager in managers:
                failures.extend(run_manager(manager, screen, scale, work))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
