"""The program against cirrulon-sim, scripted over a session bus of its own with gdbus: replies
before and after the first readings, every record in both unit systems and with the outside
sensors missing, the quit event, and a start without any session bus."""

import datetime
import os
import plistlib
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import app_process  # noqa: E402

BUS_NAME = "com.Pelorant.cirrulon"
OBJECT_PATH = "/com/Pelorant/cirrulon"
INTERFACE = "com.Pelorant.cirrulon.Scripting"
# Set when this script runs on the bus it started for itself: other programs under test may hold
# the name on a shared bus.
OWN_BUS_MARK = "CIRRULON_SCRIPTING_OWN_BUS"

WEATHER_KEYS = ["updt", "bprs", "btrn", "hins", "hout", "sris", "sset", "tmpi", "tmpo", "wspd",
                "wavg", "wdir", "wdeg", "rday", "rmon", "ryer", "rrat", "eday", "emon", "eyer",
                "solr", "uvin", "ext1", "ext2", "ext3", "ext4", "ext5", "ext6", "ext7", "dpnt"]
HIGHLOW_KEYS = ["updt", "TIDH", "TODH", "TIMH", "TOMH", "TIYH", "TOYH", "TIDL", "TODL", "TIML",
                "TOML", "TIYL", "TOYL"]
MOON_NAMES = ["New", "Waxing Crescent", "First Quarter", "Waxing Gibbous", "Full",
              "Waning Gibbous", "Last Quarter", "Waning Crescent"]
COMPASS = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S", "SSW", "SW", "WSW", "W",
           "WNW", "NW", "NNW"}

TEMPERATURE = re.compile(r"^-?\d+\.\d$")
INTEGER = re.compile(r"^-?\d+$")
DECIMAL = re.compile(r"^-?\d+(\.\d+)?$")
TIME_OF_DAY = re.compile(r"^\d\d:\d\d:\d\d$")
TIME_STAMP = re.compile(r"^\d\d:\d\d:\d\d \d{1,2} [A-Z][a-z]{2} \d{4}$")

# Bounds for waits on the program; none of them is a speed target.
START_S = 30
READING_S = 60
QUIT_S = 15


class Failures(list):
    def check(self, condition, message):
        if not condition:
            self.append(message)
        return condition


def parse_string(text, i):
    quote = text[i]
    i += 1
    out = []
    while text[i] != quote:
        if text[i] == "\\":
            i += 1
        out.append(text[i])
        i += 1
    return "".join(out), i + 1


def parse_reply(text):
    """gdbus's text of the av reply: None for no reply, else the one value it holds."""
    if text == "(@av [],)":
        return None
    m = re.match(r"^\(\[<(.*)>\],\)$", text, re.S)
    if not m:
        raise ValueError("not a reply of one variant: " + text)
    body = m.group(1)
    if body in ("true", "false"):
        return body == "true"
    if body[0] in "'\"":
        value, end = parse_string(body, 0)
        if end != len(body):
            raise ValueError("text with a tail: " + text)
        return value
    if body.startswith("[("):
        entries = []
        i = 1
        while body[i] == "(":
            key, i = parse_string(body, i + 1)
            assert body[i:i + 2] == ", "
            value, i = parse_string(body, i + 2)
            assert body[i] == ")"
            entries.append((key, value))
            i += 1
            if body[i:i + 2] == ", ":
                i += 2
        if body[i:] != "]":
            raise ValueError("record with a tail: " + text)
        return entries
    raise ValueError("unexpected reply: " + text)


def call(event_class, event_id):
    """(True, value) for an answer, (False, error text) for a failed call."""
    run = subprocess.run(["gdbus", "call", "--session", "--dest", BUS_NAME, "--object-path",
                          OBJECT_PATH, "--method", INTERFACE + ".HandleEvent", event_class,
                          event_id], capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        return False, run.stderr.strip()
    return True, parse_reply(run.stdout.strip())


def wait_for(probe, timeout):
    """Asks probe until it returns something other than None; None when the bound passes."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = probe()
        if value is not None:
            return value
        time.sleep(0.2)
    return None


def first_answer(event_class, event_id, timeout):
    def probe():
        ok, value = call(event_class, event_id)
        return (value,) if ok else None
    answer = wait_for(probe, timeout)
    return None if answer is None else answer[0]


def moon_phase_today():
    """Today's phase by the synodic count from a known new moon."""
    today = datetime.date.today()
    y, m, d = today.year, today.month, today.day
    if m < 3:
        y -= 1
        m += 12
    m += 1
    j = int(365.25 * y) + int(30.6 * m) + d
    x = (j - 694039.09) / 29.53
    x -= int(x)
    p = round(x * 8)
    return 0 if p == 8 else p


def check_record_keys(failures, record, keys, what):
    return failures.check(isinstance(record, list) and [k for k, _ in record] == keys,
                          f"{what}: keys {record!r}")


def check_weather(failures, record, metric, dashed, what):
    if not check_record_keys(failures, record, WEATHER_KEYS, what):
        return
    r = dict(record)
    failures.check(TIME_STAMP.match(r["updt"]), f"{what}: updt {r['updt']!r}")
    pressure_range = (880, 1090) if metric else (26, 32.2)
    failures.check(DECIMAL.match(r["bprs"])
                   and pressure_range[0] <= float(r["bprs"]) <= pressure_range[1],
                   f"{what}: bprs {r['bprs']!r}")
    failures.check(r["btrn"] in {"Falling Rapidly", "Falling Slowly", "Steady", "Rising Slowly",
                                 "Rising Rapidly", "<unknown>"}, f"{what}: btrn {r['btrn']!r}")
    for key in ("sris", "sset"):
        failures.check(TIME_OF_DAY.match(r[key]), f"{what}: {key} {r[key]!r}")
    failures.check(INTEGER.match(r["hins"]), f"{what}: hins {r['hins']!r}")
    failures.check(TEMPERATURE.match(r["tmpi"]), f"{what}: tmpi {r['tmpi']!r}")
    inside_range = (5, 40) if metric else (41, 104)
    if TEMPERATURE.match(r["tmpi"]):
        failures.check(inside_range[0] <= float(r["tmpi"]) <= inside_range[1],
                       f"{what}: tmpi {r['tmpi']!r} in the wrong unit")
    for key in ("rday", "rmon", "ryer", "eday", "emon", "eyer"):
        failures.check(DECIMAL.match(r[key]), f"{what}: {key} {r[key]!r}")
    for key in ("ext2", "ext3", "ext4", "ext5", "ext6", "ext7"):
        failures.check(r[key] == "" or TEMPERATURE.match(r[key]), f"{what}: {key} {r[key]!r}")
    outside = ["tmpo", "hout", "wspd", "wavg", "wdir", "wdeg", "ext1", "rrat", "uvin", "solr",
               "dpnt"]
    if dashed:
        for key in outside:
            failures.check(r[key] == "", f"{what}: {key} should be empty, is {r[key]!r}")
        return
    for key in ("tmpo", "dpnt", "ext1"):
        failures.check(TEMPERATURE.match(r[key]), f"{what}: {key} {r[key]!r}")
    for key in ("hout", "wspd", "wavg", "wdeg", "solr"):
        failures.check(INTEGER.match(r[key]), f"{what}: {key} {r[key]!r}")
    for key in ("rrat", "uvin"):
        failures.check(DECIMAL.match(r[key]), f"{what}: {key} {r[key]!r}")
    failures.check(r["wdir"] in COMPASS, f"{what}: wdir {r['wdir']!r}")


def check_highlows(failures, record, dashed, what):
    if not check_record_keys(failures, record, HIGHLOW_KEYS, what):
        return
    r = dict(record)
    failures.check(TIME_STAMP.match(r["updt"]), f"{what}: updt {r['updt']!r}")
    for key in HIGHLOW_KEYS[1:]:
        if dashed and key.startswith("TO"):
            failures.check(r[key] == "", f"{what}: {key} should be empty, is {r[key]!r}")
        else:
            failures.check(TEMPERATURE.match(r[key]), f"{what}: {key} {r[key]!r}")


def write_units(config, metric):
    tree = {"Units": {"Millimeters": metric, "Celsius": metric, "KPH": metric,
                      "Millibars": metric}}
    with open(os.path.join(config, "com.Pelorant.cirrulon.plist"), "wb") as f:
        plistlib.dump(tree, f)


def quit_by_event(failures, app, config, what):
    ok, value = call("aevt", "quit")
    failures.check(ok and value is None, f"{what}: aevt/quit replied {value!r}")
    try:
        status = app.process.wait(timeout=QUIT_S)
    except subprocess.TimeoutExpired:
        status = None
    failures.check(status == 0, f"{what}: exit status {status} after aevt/quit")
    try:
        with open(os.path.join(config, "com.Pelorant.cirrulon.plist"), "rb") as f:
            tree = plistlib.load(f)
        failures.check(tree.get("RefreshRate") == 60000, f"{what}: saved file lacks RefreshRate")
    except (OSError, plistlib.InvalidFileException) as error:
        failures.check(False, f"{what}: preferences not saved: {error}")


def app_env(config, link, tick_scale=1):
    # The texts of times and dates checked here are those of the C locale.
    env = app_process.app_environment(config, link, tick_scale=tick_scale)
    env.update({"LC_ALL": "C.UTF-8", "LANG": "C.UTF-8", "TZ": "Europe/Berlin"})
    return env


def start_pair(work, name, tick_scale, sim_args=()):
    link = os.path.join(work, name + "-tty")
    sim = app_process.start_sim(link, "--quiet", *sim_args)
    config = os.path.join(work, name + "-config")
    os.makedirs(config, exist_ok=True)
    return sim, link, config


def imperial_run(failures, work):
    what = "imperial"
    # The console ignores the first wake-up of each conversation, so the start-up port test's
    # first try waits its whole ten seconds for an answer; these calls come before it.
    sim, link, config = start_pair(work, "imperial", 1, ("--fault", "answer-on-try:2"))
    app = app_process.start_app(app_env(config, link, tick_scale=1))
    try:
        first = first_answer("Crln", "ping", START_S)
        if not failures.check(first is not None, f"{what}: the interface never answered"):
            return
        failures.check(first is False, f"{what}: first ping {first!r}")
        for event_id, expected in [("time", "No Data Yet"),
                                   ("Fore", "Forecast not available."),
                                   ("GetH", "error"), ("GetW", None)]:
            ok, value = call("Crln", event_id)
            failures.check(ok and value == expected, f"{what}: {event_id} before data {value!r}")
        ok, value = call("Crln", "GetU")
        failures.check(value == [("uTmp", "\u00baF"), ("uRai", "in"), ("uBar", "in Hg"),
                                 ("uWnd", "mph")], f"{what}: GetU {value!r}")
        ok, value = call("Crln", "Moon")
        failures.check(value == MOON_NAMES[moon_phase_today()], f"{what}: Moon {value!r}")
        for event_class, event_id, expected in [("Crln", "zzzz", "error"),
                                                ("pmgt", "wake", "error"),
                                                ("aevt", "nope", "error"),
                                                ("Crln", "", "error")]:
            ok, value = call(event_class, event_id)
            failures.check(ok and value == expected, f"{what}: {event_class}/{event_id} {value!r}")
        introspect = subprocess.run(["gdbus", "introspect", "--session", "--dest", BUS_NAME,
                                     "--object-path", OBJECT_PATH], capture_output=True,
                                    text=True, timeout=60)
        failures.check("interface com.Pelorant.cirrulon.Scripting {" in introspect.stdout
                       and re.search(r"HandleEvent\(in\s+s eventClass,\s+in\s+s eventID,"
                                     r"\s+out\s+av", introspect.stdout),
                       f"{what}: introspection {introspect.stdout!r}")

        found = wait_for(lambda: True if call("Crln", "ping") == (True, True) else None,
                         READING_S)
        failures.check(found, f"{what}: ping never became True")
        for event_id in ("RAll", "RfHL", "RfWr"):
            ok, value = call("Crln", event_id)
            failures.check(ok and value == "OK", f"{what}: {event_id} {value!r}")
        stamp = wait_for(lambda: (lambda r: r[1] if r[0] and r[1] != "No Data Yet" else None)(
            call("Crln", "time")), READING_S)
        failures.check(stamp and TIME_STAMP.match(stamp), f"{what}: time {stamp!r}")
        ok, weather = call("Crln", "GetW")
        check_weather(failures, weather, metric=False, dashed=False, what=what + " GetW")
        highlows = wait_for(lambda: (lambda r: r[1] if r[0] and isinstance(r[1], list)
                                     else None)(call("Crln", "GetH")), READING_S)
        check_highlows(failures, highlows, dashed=False, what=what + " GetH")
        ok, forecast = call("Crln", "Fore")
        failures.check(ok and isinstance(forecast, str) and forecast
                       and forecast != "Forecast not available.", f"{what}: Fore {forecast!r}")
        for event_id in ("LiOn", "LOff", "UNow", "ENow"):
            ok, value = call("Crln", event_id)
            failures.check(ok and value is None, f"{what}: {event_id} {value!r}")
        quit_by_event(failures, app, config, what)
    finally:
        if app.process.poll() is None:
            app.process.kill()
        sim.stop(5)


def metric_dashed_run(failures, work):
    what = "metric, outside sensors missing"
    sim, link, config = start_pair(work, "metric", 4, ("--dashed",))
    write_units(config, True)
    app = app_process.start_app(app_env(config, link, tick_scale=4))
    try:
        if not failures.check(first_answer("Crln", "ping", START_S) is not None,
                              f"{what}: the interface never answered"):
            return
        ok, value = call("Crln", "GetU")
        failures.check(value == [("uTmp", "\u00baC"), ("uRai", "mm"), ("uBar", "mb"),
                                 ("uWnd", "kph")], f"{what}: GetU {value!r}")
        weather = wait_for(lambda: (lambda r: r[1] if r[0] and isinstance(r[1], list)
                                    else None)(call("Crln", "GetW")), READING_S)
        check_weather(failures, weather, metric=True, dashed=True, what=what + " GetW")
        highlows = wait_for(lambda: (lambda r: r[1] if r[0] and isinstance(r[1], list)
                                     else None)(call("Crln", "GetH")), READING_S)
        check_highlows(failures, highlows, dashed=True, what=what + " GetH")
        quit_by_event(failures, app, config, what)
    finally:
        if app.process.poll() is None:
            app.process.kill()
        sim.stop(5)


def no_bus_run(failures, work):
    what = "no session bus"
    config = os.path.join(work, "nobus-config")
    os.makedirs(config)
    env = app_env(config, os.path.join(work, "no-such-tty"))
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(work, "no-such-bus")
    app = app_process.start_app(env)
    try:
        said = app.wait_for_line("No session bus", START_S)
        failures.check(said, f"{what}: nothing in the log: {app.lines[-5:]!r}")
        # The program runs on: it still quits cleanly when asked.
        failures.check(app.process.poll() is None, f"{what}: the program ended")
        status = app.stop(QUIT_S)
        failures.check(status == 0, f"{what}: exit status {status}")
        count = sum("No session bus" in line for line in app.lines)
        failures.check(count == 1, f"{what}: said {count} times")
    finally:
        if app.process.poll() is None:
            app.process.kill()


def main():
    if os.environ.get(OWN_BUS_MARK) != "1":
        env = dict(os.environ, **{OWN_BUS_MARK: "1"})
        return subprocess.run(["dbus-run-session", "--", sys.executable, __file__],
                              env=env).returncode

    failures = Failures()
    with tempfile.TemporaryDirectory() as work:
        for run in (imperial_run, metric_dashed_run, no_bus_run):
            run(failures, work)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
