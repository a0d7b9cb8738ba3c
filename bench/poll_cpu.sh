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
# shellcheck source=bench/app_session.sh
. "$root/bench/app_session.sh"
start_app_session pollcpu 10 "${POLL_CPU_TICK_SCALE:-10}"

keys=${POLL_CPU_KEYS-ctrl+2 ctrl+3 ctrl+h ctrl+l ctrl+i ctrl+alt+i}
[ "${POLL_CPU_MAIN_ONLY:-0}" = 1 ] && keys=
# shellcheck source=bench/open_windows.sh
. "$root/bench/open_windows.sh"
open_windows "$app" "$keys" "${POLL_CPU_DRAWER:-1}"

# Threads come and go (a pool's worker, a one-off helper): each task's counters are sampled
# while the polls run, and what every task did between its first and last sample is added up, so
# a thread that ends before the measurement does takes its share along instead of making the
# total go down. A task first seen after the start counts from zero.
declare -A first_cpu first_wake last_cpu last_wake
sample_tasks() {
    local t tid cpu wake
    for t in /proc/"$app"/task/*; do
        tid=${t##*/}
        cpu=$(cut -d' ' -f1 "$t/schedstat" 2>/dev/null) || continue
        wake=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status" 2>/dev/null) || continue
        [ -n "$cpu" ] && [ -n "$wake" ] || continue
        if [ -z "${first_cpu[$tid]:-}" ]; then
            if [ "${1:-}" = start ]; then
                first_cpu[$tid]=$cpu
                first_wake[$tid]=$wake
            else
                first_cpu[$tid]=0
                first_wake[$tid]=0
            fi
        fi
        last_cpu[$tid]=$cpu
        last_wake[$tid]=$wake
    done
}
# Sum of last minus first over every task seen: "cpu" in nanoseconds or "wake".
task_total() {
    local total=0 tid
    for tid in "${!first_cpu[@]}"; do
        if [ "$1" = cpu ]; then
            total=$((total + last_cpu[$tid] - first_cpu[$tid]))
        else
            total=$((total + last_wake[$tid] - first_wake[$tid]))
        fi
    done
    echo "$total"
}

warm_loops=$(loops)
while [ $(($(loops) - warm_loops)) -lt "${POLL_CPU_WARMUP:-0}" ]; do sleep 0.2; done
start_loops=$(loops)
sample_tasks start
start_time=$(date +%s.%N)
while [ $(($(loops) - start_loops)) -lt "$polls" ]; do
    sample_tasks
    sleep 0.2
done
sample_tasks
end_time=$(date +%s.%N)
done_loops=$(($(loops) - start_loops))
cpu_total=$(task_total cpu)
wake_total=$(task_total wake)

echo "polls=$done_loops"
echo "seconds=$(awk -v a="$start_time" -v b="$end_time" 'BEGIN { printf "%.1f", b - a }')"
echo "cpu_ms=$(awk -v c="$cpu_total" 'BEGIN { printf "%.1f", c / 1e6 }')"
echo "cpu_ms_per_poll=$(awk -v c="$cpu_total" -v n="$done_loops" 'BEGIN { printf "%.2f", c / 1e6 / n }')"
echo "wakeups_per_poll=$(awk -v w="$wake_total" -v n="$done_loops" 'BEGIN { printf "%.1f", w / n }')"

floor_value "${POLL_CPU_FLOOR:-8 12}" cpu_ms_per_cycle
if [ -n "$floor" ]; then
    echo "floor_ms_per_cycle=$floor"
    echo "ratio_to_floor=$(awk -v c="$cpu_total" -v n="$done_loops" -v f="$floor" 'BEGIN { printf "%.1f", c / 1e6 / n / f }')"
fi
