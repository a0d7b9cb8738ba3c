#!/usr/bin/env bash
# The demo: installs the Debian packages that building and running need (scripts/install-deps.sh
# without --for-tests), builds the programs without the tests, starts the console simulator on a pseudo-terminal and the
# application against it. On a desktop (DISPLAY set) the application stays
# until the user quits it. Without a display, or with DEMO_SCREENSHOT=1 (CI sets CI=true, which does
# the same), it runs under Xvfb when there is no display, saves a screenshot, prints its path and
# quits the application cleanly.
#
# Environment: DEMO_SECONDS (default 60) bounds the wait for the first reading before the screenshot;
# SKIP_INSTALL=1 skips the package installation, SKIP_BUILD=1 the build; CIRRULON_BIN_DIR points
# at other built programs than build/bin.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${CIRRULON_BIN_DIR:-$root/build/bin}

# Inside the display: run the application, wait, take the screenshot, quit.
if [ "${1:-}" = "--inside-display" ]; then
    work=$2
    shot=$3
    QT_LOGGING_RULES="cirrulon.*.debug=true" XDG_CONFIG_HOME=$work/config \
        CIRRULON_SERIAL_PORTS=$work/ttyCIRRULON \
        "$bin/cirrulon" 2>"$work/cirrulon.log" &
    app=$!
    # The screenshot waits for the main monitor, which opens when the splash's 8 s are over, and
    # for the first acknowledged poll, which may come before or after it, at most DEMO_SECONDS.
    for _ in $(seq 1 $((${DEMO_SECONDS:-60} * 10))); do
        grep -q "Main Window Opening" "$work/cirrulon.log" 2>/dev/null \
            && grep -q "ACK for LOOP" "$work/cirrulon.log" 2>/dev/null && break
        sleep 0.1
    done
    sleep 1
    import -window root "$shot"
    kill -TERM "$app"
    # The quit saves the preferences and ends within a few seconds.
    for _ in $(seq 1 100); do
        kill -0 "$app" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$app" 2>/dev/null; then
        echo "run-demo: the application did not quit; stopping it" >&2
        kill -KILL "$app"
    fi
    wait "$app" || true
    exit 0
fi

if [ "${SKIP_INSTALL:-0}" != 1 ]; then
    "$root/scripts/install-deps.sh"
fi
if [ "${SKIP_BUILD:-0}" != 1 ]; then
    "$root/scripts/build.sh" --without-tests
fi

work=$(mktemp -d /tmp/cirrulon-demo.XXXXXX)
shot=$work/screenshot.png
# The console's factory rate (baud setting 10, 19200).
# shellcheck source=scripts/session-preferences.sh
. "$root/scripts/session-preferences.sh"
write_session_preferences "$work/config" 10

"$bin/cirrulon-sim" --link "$work/ttyCIRRULON" --quiet >"$work/sim.out" 2>"$work/sim.log" &
sim=$!
trap 'kill -TERM "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
    [ -e "$work/ttyCIRRULON" ] && break
    sleep 0.1
done
if [ ! -e "$work/ttyCIRRULON" ]; then
    echo "run-demo: the console simulator did not start (see $work/sim.log)" >&2
    exit 1
fi

screenshot=${DEMO_SCREENSHOT:-0}
[ "${CI:-}" = true ] && screenshot=1
if [ -n "${DISPLAY:-}" ] && [ "$screenshot" != 1 ]; then
    echo "Cirrulon runs against the console simulator at $work/ttyCIRRULON; the splash shows for"
    echo "8 s, then the main monitor. Quit it with File > Quit (Ctrl+Q) to end the demo."
    echo "Its trace: $work/cirrulon.log; its preferences: $work/config/com.Pelorant.cirrulon.plist"
    QT_LOGGING_RULES="cirrulon.*.debug=true" XDG_CONFIG_HOME=$work/config \
        CIRRULON_SERIAL_PORTS=$work/ttyCIRRULON \
        "$bin/cirrulon" 2>"$work/cirrulon.log" || true
    exit 0
elif [ -n "${DISPLAY:-}" ]; then
    "$0" --inside-display "$work" "$shot"
else
    xvfb-run -a -s "-screen 0 1280x800x24" "$0" --inside-display "$work" "$shot"
fi

echo "Screenshot: $shot"
echo "Application log: $work/cirrulon.log; preferences: $work/config/com.Pelorant.cirrulon.plist"
