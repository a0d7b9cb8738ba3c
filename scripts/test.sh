#!/usr/bin/env bash
# Runs the whole test suite headless, on a private D-Bus session bus.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -z "${CIRRULON_IN_DBUS:-}" ]; then
  exec env CIRRULON_IN_DBUS=1 dbus-run-session -- bash "$0" "$@"
fi
ctest --test-dir build --output-on-failure --parallel "$(nproc)" "$@"
