# Sourced by the benchmarks that run the whole application against cirrulon-sim on a display
# (bash). start_app_session NAME BAUD TICK_SCALE: a work folder /tmp/cirrulon-NAME.* removed at
# exit with both programs, preferences with the first-run tips closed, a 15 s refresh and the
# simulator's port at the baud setting BAUD, the simulator, and the application on $DISPLAY with
# its tick clock TICK_SCALE times faster; returns once the simulator has had its first LOOP
# request. Sets work, sim and app; loops prints how many LOOP requests the simulator has had.
# Needs root set to the repository and bin to the programs' folder.

loops() { grep -c 'request "LOOP' "$work/sim.log" || true; }

start_app_session() {
    local name=$1 baud=$2 scale=$3
    if [ -z "${DISPLAY:-}" ]; then
        echo "$0: needs a display with a window manager (Xvfb and openbox)" >&2
        exit 2
    fi
    work=$(mktemp -d "/tmp/cirrulon-$name.XXXXXX")
    trap cleanup_app_session EXIT

    # shellcheck source=scripts/session-preferences.sh
    . "$root/scripts/session-preferences.sh"
    write_session_preferences "$work/config" "$baud"

    "$bin/cirrulon-sim" --link "$work/tty" >/dev/null 2>"$work/sim.log" &
    sim=$!
    for _ in $(seq 1 100); do [ -e "$work/tty" ] && break; sleep 0.1; done

    CIRRULON_TICK_SCALE=$scale XDG_CONFIG_HOME="$work/config" CIRRULON_SERIAL_PORTS="$work/tty" \
        "$bin/cirrulon" >/dev/null 2>"$work/app.log" &
    app=$!

    for _ in $(seq 1 300); do [ "$(loops)" -ge 1 ] && break; sleep 0.1; done
    if [ "$(loops)" -lt 1 ]; then
        echo "$0: the application found no console" >&2
        exit 1
    fi
}

# floor_value "WINDOWS LABELS" FIELD: the value of FIELD (cpu_ms_per_cycle, rss_kib) that
# bench/repaint_floor prints for that many windows of changing labels, set in floor. The floor
# runs on the same display once the application has quit, so that it has the display and the
# machine to itself. floor stays empty when the floor program was not built. Call it as a command,
# not in $( ): the application must be waited for by the shell that started it.
floor_value() {
    local floor_bin=${CIRRULON_BENCH_DIR:-$(dirname "$bin")/bench}/repaint_floor
    floor=
    [ -x "$floor_bin" ] || return 0
    kill -TERM "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=
    # shellcheck disable=SC2086
    floor=$("$floor_bin" $1 2>/dev/null | sed -n "s/.*$2=\([0-9.]*\).*/\1/p")
}

cleanup_app_session() {
    [ -n "${app:-}" ] && kill -TERM "$app" 2>/dev/null || true
    [ -n "${sim:-}" ] && kill -TERM "$sim" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
