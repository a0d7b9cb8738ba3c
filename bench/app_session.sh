# Sourced by the benchmarks that run the whole application against cirrulon-sim on a display
# (bash). start_app_session NAME BAUD TICK_SCALE: a work folder /tmp/cirrulon-NAME.* removed at
# exit with both programs, preferences with the first-run tips closed, a 15 s refresh and the
# simulator's port at the baud setting BAUD, the simulator, and the application on $DISPLAY with
# its tick clock TICK_SCALE times faster; returns once the simulator has had its first LOOP
# request. Sets work, sim and app; loops prints how many LOOP requests the simulator has had.
# Needs bin set to the programs' folder.

loops() { grep -c 'request "LOOP' "$work/sim.log" || true; }

start_app_session() {
    local name=$1 baud=$2 scale=$3
    if [ -z "${DISPLAY:-}" ]; then
        echo "$0: needs a display with a window manager (Xvfb and openbox)" >&2
        exit 2
    fi
    work=$(mktemp -d "/tmp/cirrulon-$name.XXXXXX")
    trap cleanup_app_session EXIT

    mkdir -p "$work/config"
    cat >"$work/config/com.Pelorant.cirrulon.plist" <<PLIST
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
		<integer>$baud</integer>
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

    CIRRULON_TICK_SCALE=$scale XDG_CONFIG_HOME="$work/config" CIRRULON_SERIAL_PORTS="$work/tty" \
        "$bin/cirrulon" >/dev/null 2>"$work/app.log" &
    app=$!

    for _ in $(seq 1 300); do [ "$(loops)" -ge 1 ] && break; sleep 0.1; done
    if [ "$(loops)" -lt 1 ]; then
        echo "$0: the application found no console" >&2
        exit 1
    fi
}

cleanup_app_session() {
    [ -n "${app:-}" ] && kill -TERM "$app" 2>/dev/null || true
    [ -n "${sim:-}" ] && kill -TERM "$sim" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
