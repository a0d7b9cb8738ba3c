#!/usr/bin/env bash
# Resident memory of the application with every monitor window open after READINGS readings
# (default 10000), beside the floor: the application runs against cirrulon-sim on a display with a
# window manager, with the log off, so every reading stays in the store of unlogged readings (up to
# its cap of 10,000). It polls until the simulator has answered READINGS LOOP requests, then opens
# its windows through the menu shortcuts (main, extended, compact, history, highs-and-lows with its
# drawer, both floats), lets five more polls fill them, and is measured. The tick clock runs APP_MEMORY_TICK_SCALE (default 1000)
# times faster, so the 15 s refresh comes every 15 ms; the line runs at 115200 bit/s. Then
# bench/repaint_floor (APP_MEMORY_FLOOR, default "8 12": a bare widgets program with 8 windows of 12
# labels) runs on the same display, and the ratio of the two resident sizes is printed.
# Usage: DISPLAY=:N bench/app_memory.sh [READINGS]   (programs from build/bin, or CIRRULON_BIN_DIR)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${CIRRULON_BIN_DIR:-$root/build/bin}
readings=${1:-10000}
# shellcheck source=bench/app_session.sh
. "$root/bench/app_session.sh"
start_app_session memory 115200 "${APP_MEMORY_TICK_SCALE:-1000}"

# The store fills while only the main monitor is open: with the highs-and-lows window open every
# refresh also reads the console's highs and lows, and 10,000 of those take half an hour.
start_time=$(date +%s)
while [ "$(loops)" -lt "$readings" ]; do
    if ! kill -0 "$app" 2>/dev/null; then
        echo "$0: the application ended after $(loops) polls" >&2
        exit 1
    fi
    sleep 1
done
polling_seconds=$(($(date +%s) - start_time))
# The console is held still while the windows open, so that the polls do not slow the opening down,
# then a few more polls fill the windows.
kill -STOP "$sim"
# shellcheck source=bench/open_windows.sh
. "$root/bench/open_windows.sh"
open_windows "$app" "ctrl+2 ctrl+3 ctrl+h ctrl+l ctrl+i ctrl+alt+i" 1
kill -CONT "$sim"
opened=$(loops)
while [ "$(loops)" -lt $((opened + 5)) ]; do sleep 0.5; done
sleep 2

status_kib() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
echo "polls=$(loops)"
echo "seconds_polling=$polling_seconds"
echo "rss_kib=$(status_kib "$app" VmRSS)"
echo "rss_anon_kib=$(status_kib "$app" RssAnon)"
echo "rss_file_kib=$(status_kib "$app" RssFile)"
echo "rss_shmem_kib=$(status_kib "$app" RssShmem)"
app_rss=$(status_kib "$app" VmRSS)

floor_value "${APP_MEMORY_FLOOR:-8 12}" rss_kib
if [ -n "$floor" ]; then
    echo "floor_rss_kib=$floor"
    echo "ratio_to_floor=$(awk -v a="$app_rss" -v f="$floor" 'BEGIN { printf "%.2f", a / f }')"
fi
