#!/usr/bin/env bash
# CPU time of one current-conditions poll with every monitor window open: the application runs
# against cirrulon-sim on a display with a window manager, opens its windows through the menu
# shortcuts (main, extended, compact, history, highs-and-lows with its drawer, both floats), then
# is measured over POLLS polls (default 40) with the debug log off. The tick clock runs ten times
# faster (CIRRULON_TICK_SCALE), so the 15 s refresh comes every 1.5 s; the line's pacing stays real.
# POLL_CPU_TICK_SCALE=1 measures at real speed, where the busy wheels turn through the protocol's
# full waits.
# CPU time is read in nanoseconds from /proc/PID/task/*/schedstat; polls are counted from the LOOP
# requests the simulator answers. Wake-ups are the voluntary context switches of all threads
# (/proc/PID/task/*/status): each is one return from a wait. After the application has been
# measured, bench/repaint_floor (POLL_CPU_FLOOR, default "8 12": 8 windows of 12 changing labels)
# runs on the same display, and the ratio of a poll's CPU to one of its cycles is printed.
# Usage: DISPLAY=:N bench/poll_cpu.sh [POLLS]   (programs from build/bin, or CIRRULON_BIN_DIR)
# With POLL_CPU_MAIN_ONLY=1 only the main monitor stays open: the difference is what the other
# windows cost. POLL_CPU_KEYS picks the windows to open beside it by their menu shortcuts (default
# "ctrl+2 ctrl+3 ctrl+h ctrl+l ctrl+i ctrl+alt+i"); the drawer opens when ctrl+l is among them and
# POLL_CPU_DRAWER is not 0. Opening them one at a time gives each window's share.
# POLL_CPU_WARMUP polls (default 0) are left out before measuring: 50 fill the history window, so
# what follows is the steady state of a program that has been running for a while.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${CIRRULON_BIN_DIR:-$root/build/bin}
polls=${1:-40}
if [ -z "${DISPLAY:-}" ]; then
    echo "$0: needs a display with a window manager (Xvfb and openbox)" >&2
    exit 2
fi

work=$(mktemp -d /tmp/cirrulon-pollcpu.XXXXXX)
cleanup() {
    [ -n "${app:-}" ] && kill -TERM "$app" 2>/dev/null || true
    [ -n "${sim:-}" ] && kill -TERM "$sim" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/config"
cat >"$work/config/com.Pelorant.cirrulon.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>FirstRun</key>
	<false/>
	<key>RefreshRate</key>
	<integer>15000</integer>
	<key>Connection</key>
	<dict>
		<key>Baud</key>
		<integer>10</integer>
		<key>Port</key>
		<integer>0</integer>
	</dict>
</dict>
</plist>
PLIST
chmod 600 "$work/config/com.Pelorant.cirrulon.plist"

"$bin/cirrulon-sim" --link "$work/tty" >/dev/null 2>"$work/sim.log" &
sim=$!
for _ in $(seq 1 100); do [ -e "$work/tty" ] && break; sleep 0.1; done

CIRRULON_TICK_SCALE=${POLL_CPU_TICK_SCALE:-10} XDG_CONFIG_HOME="$work/config" CIRRULON_SERIAL_PORTS="$work/tty" \
    "$bin/cirrulon" >/dev/null 2>"$work/app.log" &
app=$!

loops() { grep -c 'request "LOOP' "$work/sim.log" || true; }
for _ in $(seq 1 300); do [ "$(loops)" -ge 1 ] && break; sleep 0.1; done
if [ "$(loops)" -lt 1 ]; then
    echo "$0: the application found no console" >&2
    exit 1
fi

keys=${POLL_CPU_KEYS-ctrl+2 ctrl+3 ctrl+h ctrl+l ctrl+i ctrl+alt+i}
[ "${POLL_CPU_MAIN_ONLY:-0}" = 1 ] && keys=
# shellcheck source=bench/open_windows.sh
. "$root/bench/open_windows.sh"
open_windows "$app" "$keys" "${POLL_CPU_DRAWER:-1}"

wakeups() {
    local total=0 t
    for t in /proc/"$app"/task/*/status; do
        total=$((total + $(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t")))
    done
    echo "$total"
}

cpu_ns() {
    local total=0 t
    for t in /proc/"$app"/task/*/schedstat; do
        total=$((total + $(cut -d' ' -f1 "$t")))
    done
    echo "$total"
}

warm_loops=$(loops)
while [ $(($(loops) - warm_loops)) -lt "${POLL_CPU_WARMUP:-0}" ]; do sleep 0.2; done
start_loops=$(loops)
start_cpu=$(cpu_ns)
start_wakeups=$(wakeups)
start_time=$(date +%s.%N)
while [ $(($(loops) - start_loops)) -lt "$polls" ]; do sleep 0.2; done
end_cpu=$(cpu_ns)
end_wakeups=$(wakeups)
end_time=$(date +%s.%N)
done_loops=$(($(loops) - start_loops))

echo "polls=$done_loops"
echo "seconds=$(awk -v a="$start_time" -v b="$end_time" 'BEGIN { printf "%.1f", b - a }')"
echo "cpu_ms=$(awk -v a="$start_cpu" -v b="$end_cpu" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')"
echo "cpu_ms_per_poll=$(awk -v a="$start_cpu" -v b="$end_cpu" -v n="$done_loops" 'BEGIN { printf "%.2f", (b - a) / 1e6 / n }')"
echo "wakeups_per_poll=$(awk -v a="$start_wakeups" -v b="$end_wakeups" -v n="$done_loops" 'BEGIN { printf "%.1f", (b - a) / n }')"

floor_bin=${CIRRULON_BENCH_DIR:-$(dirname "$bin")/bench}/repaint_floor
if [ -x "$floor_bin" ]; then
    # The floor gets the display and the machine to itself.
    kill -TERM "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=
    # shellcheck disable=SC2086
    floor=$("$floor_bin" ${POLL_CPU_FLOOR:-8 12} 2>/dev/null | sed -n 's/.*cpu_ms_per_cycle=//p')
    echo "floor_ms_per_cycle=$floor"
    echo "ratio_to_floor=$(awk -v a="$start_cpu" -v b="$end_cpu" -v n="$done_loops" -v f="$floor" 'BEGIN { printf "%.1f", (b - a) / 1e6 / n / f }')"
fi
