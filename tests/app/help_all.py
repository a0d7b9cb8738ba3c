"""The program's --help-all on a machine without a display: the help, then each of Qt's own options
that the program passes on to Qt, every one of which the program accepts; --help stays short.

Usage: help_all.py PROGRAM"""

import os
import re
import subprocess
import sys
import tempfile

# Qt's own options for every application with windows, and the ones of X11 and of widgets that
# the program's windows are made with.
EXPECTED = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
            "qwindowicon", "qwindowtitle", "reverse", "session", "display", "style", "stylesheet"}
OPTION = re.compile(r"^  -(\w+)(?: <([^>]+)>)?  +(\S.*)$")


def run(program, arguments, home):
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["HOME"] = home
    env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
    return subprocess.run([program] + arguments, env=env, cwd=home, capture_output=True,
                          text=True, timeout=30)


def main():
    program = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as home:
        short = run(program, ["--help"], home)
        full = run(program, ["--help-all"], home)
        for name, answer in (("--help", short), ("--help-all", full)):
            if answer.returncode != 0 or answer.stderr:
                failures.append(f"{name}: status {answer.returncode}, stderr {answer.stderr!r}")
        if "--help-all" not in short.stdout:
            failures.append(f"--help does not offer --help-all: {short.stdout!r}")
        if not full.stdout.startswith(short.stdout):
            failures.append("--help-all does not begin with the help that --help gives")
        extra = full.stdout[len(short.stdout):].splitlines()
        listed = {}
        for line in extra:
            match = OPTION.match(line)
            if match:
                listed[match.group(1)] = match.group(2)
        if not listed:
            failures.append(f"--help-all lists no Qt option beyond --help: {full.stdout!r}")
        missing = EXPECTED - listed.keys()
        if missing:
            failures.append(f"--help-all leaves out Qt's options {sorted(missing)}")
        for line in short.stdout.splitlines():
            if OPTION.match(line):
                failures.append(f"--help lists a Qt option: {line!r}")
        # Each listed option is one the program takes, with one dash or two, before its own.
        for name, value in sorted(listed.items()):
            for dashes in ("-", "--"):
                arguments = [dashes + name] + (["x"] if value else []) + ["--version"]
                answer = run(program, arguments, home)
                if answer.returncode != 0 or not answer.stdout.startswith("cirrulon "):
                    failures.append(f"{' '.join(arguments)}: status {answer.returncode}, "
                                    f"stdout {answer.stdout!r}, stderr {answer.stderr!r}")
        if os.listdir(home):
            failures.append(f"wrote {os.listdir(home)} in the home folder")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
