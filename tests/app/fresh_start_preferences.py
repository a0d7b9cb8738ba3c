"""A fresh start in an empty configuration folder, then a quit: the saved preferences file reads
with Python's plistlib and holds every start-up key with its default and type."""

import os
import plistlib
import stat
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
import app_process  # noqa: E402

# Every key the start-up reads, with the type and value it is created with.
EXPECTED = [
    (("Export", "File", "Count"), int, 0),
    (("Export", "File", "Enabled"), bool, False),
    (("Export", "File", "FileName"), str, ""),
    (("Export", "File", "Format"), str, "CSV"),
    (("Export", "File", "CSVHeader"), bool, True),
    (("RefreshRate",), int, 60000),
    (("AutomaticUpdates",), bool, True),
    (("Export", "WebServicesRefreshRate"), int, 300000),
    (("Location", "Latitude"), str, "0"),
    (("Location", "Longitude"), str, "0"),
    (("Export", "CWOP", "ID"), str, ""),
    (("Export", "CWOP", "LastUpdated"), str, "Never"),
    (("Export", "WeatherUnderground", "Enabled"), bool, False),
    (("Export", "WeatherUnderground", "ID"), str, ""),
    (("Export", "WeatherUnderground", "Password"), str, ""),
    (("Export", "WeatherUnderground", "LastUpdated"), str, "Never"),
    (("Export", "WeatherForYou", "Enabled"), bool, False),
    (("Export", "WeatherForYou", "ID"), str, ""),
    (("Export", "WeatherForYou", "Password"), str, ""),
    (("Export", "WeatherForYou", "LastUpdated"), str, "Never"),
    (("Export", "Roku", "Enabled"), bool, False),
    (("Export", "Roku", "Address"), str, "127.0.0.1"),
    (("Export", "Twitter", "Enabled"), bool, False),
    (("Export", "Twitter", "ID"), str, ""),
    (("Export", "Twitter", "Password"), str, ""),
    (("Export", "Twitter", "LastUpdated"), str, "Never"),
    (("Export", "Twitter", "StatusType"), int, 0),
    (("Connection", "Baud"), int, 19200),
    (("Connection", "Port"), int, 0),
    (("Sensors", "UV"), bool, False),
    (("Sensors", "Solar"), bool, False),
    *[(("Sensors", "Leaf", f"Temp{i}"), bool, False) for i in range(1, 5)],
    *[(("Sensors", "Leaf", f"Wetness{i}"), bool, False) for i in range(1, 5)],
    *[(("Sensors", "Soil", f"Temp{i}"), bool, False) for i in range(1, 5)],
    *[(("Sensors", "Soil", f"Moisture{i}"), bool, False) for i in range(1, 5)],
    *[(("Sensors", "Other", f"Temp{i}"), bool, False) for i in range(1, 8)],
    (("Location", "North"), bool, True),
    (("Location", "West"), bool, True),
    (("Units", "Millimeters"), bool, False),
    (("Units", "Celsius"), bool, False),
    (("Units", "KPH"), bool, False),
    (("Units", "Millibars"), bool, False),
]


def lookup(tree, path):
    node = tree
    for key in path:
        if not isinstance(node, dict) or key not in node:
            return KeyError
        node = node[key]
    return node


def run_once(config, failures):
    env = app_process.app_environment(config, "/nonexistent/ttyCIRRULON")
    app = app_process.start_app(env)
    if not app.wait_for_line("Quick Port test: Thread Starting", 20):
        failures.append("the program did not start: " + " | ".join(app.lines[-5:]))
    status = app.stop(15)
    if status != 0:
        failures.append(f"exit status {status} after SIGTERM")


def main():
    failures = []
    with tempfile.TemporaryDirectory() as config:
        run_once(config, failures)
        path = os.path.join(config, "com.Pelorant.cirrulon.plist")
        if not os.path.exists(path):
            print("FAIL: no preferences file at", path)
            return 1
        mode = stat.S_IMODE(os.stat(path).st_mode)
        if mode != 0o600:
            failures.append(f"file mode {oct(mode)}, expected 0o600")
        with open(path, "rb") as f:
            tree = plistlib.load(f)
        for path_keys, kind, default in EXPECTED:
            value = lookup(tree, path_keys)
            name = "/".join(path_keys)
            if value is KeyError:
                failures.append(f"{name}: missing")
            elif type(value) is not kind or value != default:
                failures.append(f"{name}: {value!r} ({type(value).__name__}), "
                                f"expected {default!r} ({kind.__name__})")
        # The unplaced station keeps CWOP off without creating its switch.
        if lookup(tree, ("Export", "CWOP", "Enabled")) is not KeyError:
            failures.append("Export/CWOP/Enabled was created")

        # A second start reads the file back and saves the same tree.
        run_once(config, failures)
        with open(os.path.join(config, "com.Pelorant.cirrulon.plist"), "rb") as f:
            again = plistlib.load(f)
        if again != tree:
            failures.append("the second start saved a different tree")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
