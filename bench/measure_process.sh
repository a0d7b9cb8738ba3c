#!/bin/sh
# CPU time and resident memory of a running program over an interval, read from /proc.
# Usage: measure_process.sh PID [SECONDS]   (SECONDS defaults to 10)
# Prints one key=value per line: the CPU ticks (user + system) used during the interval, the
# kernel's ticks per second, the CPU share in percent, and the resident and peak resident memory
# in KiB at the end.
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 PID [SECONDS]" >&2
    exit 2
fi
pid=$1
interval=${2:-10}
case $pid in ''|*[!0-9]*) echo "$0: PID must be a number, got '$pid'" >&2; exit 2 ;; esac
case $interval in ''|*[!0-9]*) echo "$0: SECONDS must be a whole number, got '$interval'" >&2; exit 2 ;; esac
if [ ! -r "/proc/$pid/stat" ]; then
    echo "$0: no process $pid" >&2
    exit 1
fi

# utime and stime are fields 14 and 15 of /proc/PID/stat; the command name (field 2) may hold
# blanks and parentheses, so count the fields after its closing parenthesis.
cpu_ticks() {
    sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

status_kib() {
    awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"
}

ticks_per_second=$(getconf CLK_TCK)
start=$(cpu_ticks "$pid")
sleep "$interval"
if [ ! -r "/proc/$pid/stat" ]; then
    echo "$0: process $pid ended during the interval" >&2
    exit 1
fi
end=$(cpu_ticks "$pid")
used=$((end - start))

echo "pid=$pid"
echo "interval_seconds=$interval"
echo "cpu_ticks=$used"
echo "ticks_per_second=$ticks_per_second"
if [ "$interval" -gt 0 ]; then
    echo "cpu_percent=$(awk -v u="$used" -v t="$ticks_per_second" -v s="$interval" 'BEGIN { printf "%.2f", 100 * u / (t * s) }')"
fi
echo "rss_kib=$(status_kib "$pid" VmRSS)"
echo "peak_rss_kib=$(status_kib "$pid" VmHWM)"
