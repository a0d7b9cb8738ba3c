#!/usr/bin/env bash
# Pictures of every monitor window (main, extended, compact, both floats, history, highs and lows
# with its drawer) in US and metric units, for one fixed set of simulator readings, as the X server
# shows them; then, given a second folder, the count of differing pixels of each pair.
# Usage: DISPLAY=:N tests/windows/monitor/monitor_shots.sh OUT_DIR [BUILD_DIR]
#        tests/windows/monitor/monitor_shots.sh --compare DIR_A DIR_B
# The display needs a window manager (Xvfb and openbox). Run both builds on the same day: the moon
# picture follows today's date.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)

if [ "${1:-}" = --compare ]; then
    a=$2 b=$3 differ=0
    for shot in "$a"/*/*.png; do
        rel=${shot#"$a"/}
        # compare prints the count on standard error and exits 1 when the pictures differ.
        count=$(compare -metric AE "$shot" "$b/$rel" null: 2>&1 || true)
        echo "$rel AE=$count"
        [ "$count" = 0 ] || differ=1
    done
    exit "$differ"
fi

out=${1:?usage: monitor_shots.sh OUT_DIR [BUILD_DIR]}
build=${2:-$root/build}
if [ -z "${DISPLAY:-}" ]; then
    echo "$0: needs a display with a window manager (Xvfb and openbox)" >&2
    exit 2
fi
for units in imperial metric; do
    mkdir -p "$out/$units"
    "$build/bin/monitor_shots" "$out/$units" "$units"
done
