#!/usr/bin/env bash
# Runs fibers that only wait for SECONDS (default 10) and prints the CPU ticks the process used.
# Usage: bench/fiber_idle.sh [SECONDS]   (after scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
${BUILD_DIR:-build}/bench/fiber_idle "$seconds" > /tmp/fiber_idle.pid &
runner=$!
sleep 1
pid=$(head -n1 /tmp/fiber_idle.pid)
read -r -a before < <(cut -d' ' -f14,15 "/proc/$pid/stat")
sleep $((seconds - 2))
read -r -a after < <(cut -d' ' -f14,15 "/proc/$pid/stat")
wait "$runner"
echo "CPU ticks (user+system) over $((seconds - 2)) s of waiting fibers: $(( (after[0] + after[1]) - (before[0] + before[1]) ))"
