#!/usr/bin/env bash
# CPU time and resident memory of the running application while it idles between polls: the
# application runs against cirrulon-sim with the default refresh period (60 s); once the first
# poll after the start-up port test has ended, the process is measured for SECONDS (default 30)
# before the next poll comes.
# Usage: bench/app_idle.sh [SECONDS]   (programs from build/bin, or CIRRULON_BIN_DIR)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${CIRRULON_BIN_DIR:-$root/build/bin}
seconds=${1:-30}
if [ "$seconds" -gt 45 ]; then
    echo "$0: at most 45 seconds fit between two polls" >&2
    exit 2
fi

work=$(mktemp -d /tmp/cirrulon-idle.XXXXXX)
cleanup() {
    [ -n "${app:-}" ] && kill -TERM "$app" 2>/dev/null || true
    [ -n "${sim:-}" ] && kill -TERM "$sim" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

"$bin/cirrulon-sim" --link "$work/tty" --quiet >/dev/null 2>&1 &
sim=$!
for _ in $(seq 1 100); do [ -e "$work/tty" ] && break; sleep 0.1; done

mkdir -p "$work/config"
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="cirrulon.*.debug=true" \
    XDG_CONFIG_HOME="$work/config" CIRRULON_SERIAL_PORTS="$work/tty" \
    "$bin/cirrulon" 2>"$work/app.log" &
app=$!

# The start-up port test waits up to 10 s for the console's first answer; the first poll follows.
for _ in $(seq 1 300); do
    grep -q "ACK for LOOP" "$work/app.log" 2>/dev/null && break
    sleep 0.1
done
if ! grep -q "ACK for LOOP" "$work/app.log"; then
    echo "$0: the application found no console" >&2
    exit 1
fi
# Let the highs-and-lows poll that follows end too.
sleep 2
"$root/bench/measure_process.sh" "$app" "$seconds"
