"""`cmake --install` into a temporary prefix, then the installed program as a user meets it: its
files in place, a desktop entry that desktop-file-validate accepts, --help and --version without a
display and without writing a file, unknown options refused, a plain word and status 1 instead of
Qt's abort when there is no display to open, its pictures found under the prefix, and a copy of
the program without them saying once where it looked.

Usage: installed_program.py BUILD_DIR PROJECT_VERSION"""

import configparser
import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
import app_process  # noqa: E402

PICTURES = ["splash.jpg"] + [name + ".png" for name in (
    "moon_new", "moon_waxing_crescent", "moon_first_quarter", "moon_waxing_gibbous", "moon_full",
    "moon_waning_gib", "moon_last_quarter", "moon_waning_crescent", "forecast_clouds",
    "forecast_partial", "forecast_raincloud", "forecast_sun", "forecast_sunrain", "forecast_snow")]


def doubled(name):
    stem, dot, extension = name.rpartition(".")
    return f"{stem}@2x{dot}{extension}"


def headless_environment(home):
    """A user's environment with no display at all and every per-user folder in home."""
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["HOME"] = home
    for variable, folder in (("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                             ("XDG_CACHE_HOME", ".cache"), ("XDG_STATE_HOME", ".local/state"),
                             ("XDG_RUNTIME_DIR", "runtime")):
        env[variable] = os.path.join(home, folder)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    return env


def files_under(folder):
    return sorted(os.path.relpath(os.path.join(d, f), folder)
                  for d, _, names in os.walk(folder) for f in names)


def check_command_line(program, version, work, failures):
    cases = [
        # name, arguments, exit status, text expected on stdout, on stderr
        ("help", ["--help"], 0, ["Usage:", "--version", "Preferences"], []),
        ("short help", ["-h"], 0, ["Usage:"], []),
        ("version", ["--version"], 0, [f"cirrulon {version}\n"], []),
        ("Qt's own option is left to Qt", ["-platform", "offscreen", "--version"], 0,
         [f"cirrulon {version}\n"], []),
        ("unknown option", ["--no-such-option"], 2, [], ["no-such-option", "Usage:"]),
        ("stray argument", ["/dev/ttyUSB0"], 2, [], ["/dev/ttyUSB0", "Usage:"]),
        # Started with no display, the program says why it cannot run and how to see it anyway,
        # instead of Qt's abort.
        ("no display", [], 1, [], ["no display", "graphical session", "scripts/run-demo.sh"]),
        ("a display that does not answer", [], 1, [],
         ['display ":9731" cannot be opened', "graphical session", "scripts/run-demo.sh"],
         {"DISPLAY": ":9731"}),
        ("Qt's -display that does not answer", ["-display", ":9731"], 1, [],
         ['display ":9731" cannot be opened'], {"DISPLAY": ":9732"}),
        # The windows rely on X: a Wayland session without an X display is no display for them.
        ("a Wayland session without an X display", [], 1, [],
         ["no X display", "WAYLAND_DISPLAY", "graphical session"],
         {"WAYLAND_DISPLAY": "wayland-9731"}),
        ("a Wayland session whose X display does not answer", [], 1, [],
         ['display ":9731" cannot be opened'],
         {"WAYLAND_DISPLAY": "wayland-9731", "DISPLAY": ":9731"}),
    ]
    for name, arguments, status, out_texts, err_texts, *extra in cases:
        home = tempfile.mkdtemp(dir=work, prefix="home-")
        cwd = tempfile.mkdtemp(dir=work, prefix="cwd-")
        env = headless_environment(home)
        env.update(extra[0] if extra else {})
        before = files_under(home)
        try:
            run = subprocess.run([program] + arguments, env=env, cwd=cwd, capture_output=True,
                                 text=True, timeout=30)
        except subprocess.TimeoutExpired:
            failures.append(f"{name}: still running after 30 s")
            continue
        if run.returncode != status:
            failures.append(f"{name}: exit status {run.returncode}, expected {status}; "
                            f"stderr {run.stderr!r}")
        for text in out_texts:
            if text not in run.stdout:
                failures.append(f"{name}: {text!r} not on stdout: {run.stdout!r}")
        for text in err_texts:
            if text not in run.stderr:
                failures.append(f"{name}: {text!r} not on stderr: {run.stderr!r}")
        if status == 0 and run.stderr:
            failures.append(f"{name}: wrote to stderr: {run.stderr!r}")
        if "Reinstalling" in run.stderr or "qt.qpa" in run.stderr:
            failures.append(f"{name}: Qt's own failure reached the user: {run.stderr!r}")
        written = [f for f in files_under(home) if f not in before] + files_under(cwd)
        if written:
            failures.append(f"{name}: wrote files {written}")


def check_installed_files(prefix, failures):
    program = os.path.join(prefix, "bin", "cirrulon")
    if not os.access(program, os.X_OK):
        failures.append("no executable bin/cirrulon")
    modules = [os.path.join(d, "cirrulon_keychain.so") for d in
               glob.glob(os.path.join(prefix, "lib*", "**", "cirrulon"), recursive=True)]
    if not any(os.path.isfile(m) for m in modules):
        failures.append("the keyring module lib/.../cirrulon/cirrulon_keychain.so is not installed")
    pictures = os.path.join(prefix, "share", "cirrulon", "pictures")
    for name in PICTURES:
        for file in (name, doubled(name)):
            if not os.path.isfile(os.path.join(pictures, file)):
                failures.append(f"picture {file} not installed")
    entry = os.path.join(prefix, "share", "applications", "cirrulon.desktop")
    if not os.path.isfile(entry):
        failures.append("no desktop entry installed")
        return
    validate = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
    if validate.returncode != 0 or validate.stdout.strip() or validate.stderr.strip():
        failures.append(f"desktop-file-validate: {validate.stdout}{validate.stderr}")
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(entry)
    desktop = parser["Desktop Entry"]
    if desktop.get("Exec", "").split()[0] != "cirrulon":
        failures.append(f"Exec is {desktop.get('Exec')!r}")
    icon = os.path.join(prefix, "share", "icons", "hicolor", "scalable", "apps",
                        desktop.get("Icon", "") + ".svg")
    if not os.path.isfile(icon):
        failures.append(f"the entry's icon {desktop.get('Icon')!r} is not installed as {icon}")


def run_until_pictures(program, work, wait_for):
    """Starts the program headless and reads its trace until a line contains wait_for."""
    config = tempfile.mkdtemp(dir=work, prefix="config-")
    env = app_process.app_environment(config, os.path.join(work, "no-such-port"))
    env["QT_LOGGING_RULES"] = "cirrulon.app.pictures.debug=true"
    app = app_process.Program([program], env)
    try:
        found = app.wait_for_line(wait_for, 30)
        # The splash paints and the start-up prepares every moon and forecast picture meanwhile.
        app.read_for(1.5)
    finally:
        status = app.stop(10)
    return found, status, app.lines


def check_pictures_found(prefix, work, failures):
    program = os.path.join(prefix, "bin", "cirrulon")
    folder = os.path.join(prefix, "share", "cirrulon", "pictures")
    found, status, lines = run_until_pictures(program, work, "pictures from")
    chosen = [line for line in lines if "pictures from" in line]
    if not found or folder not in chosen[0]:
        failures.append(f"the installed program did not take its pictures from {folder}: {lines}")
    missing = [line for line in lines if "no picture" in line or "not found" in line]
    if missing:
        failures.append(f"the installed program missed pictures: {missing}")
    if status != 0:
        failures.append(f"the installed program's exit status {status} after SIGTERM")

    # The same program copied alone into another folder finds no pictures and says so once.
    alone = os.path.join(work, "alone")
    os.mkdir(alone)
    shutil.copy2(program, alone)
    found, status, lines = run_until_pictures(os.path.join(alone, "cirrulon"), work,
                                              "pictures were not found")
    reports = [line for line in lines if "pictures were not found" in line]
    tried = [os.path.join(work, "share", "cirrulon", "pictures"), os.path.join(alone, "resources")]
    if len(reports) != 1:
        failures.append(f"a copy without pictures reported {len(reports)} times: {lines}")
    elif not all(path in reports[0] for path in tried):
        failures.append(f"the report does not name {tried}: {reports[0]}")
    if status != 0:
        failures.append(f"the copy's exit status {status} after SIGTERM")


def main():
    build_dir, version = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        prefix = os.path.join(work, "prefix")
        install = subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix],
                                 capture_output=True, text=True)
        if install.returncode != 0:
            print("FAIL: cmake --install:", install.stdout, install.stderr)
            return 1
        check_installed_files(prefix, failures)
        check_command_line(os.path.join(prefix, "bin", "cirrulon"), version, work, failures)
        check_pictures_found(prefix, work, failures)

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
