# Sourced by the benchmarks that measure the application with its windows open (bash).
# open_windows APP_PID KEYS DRAWER: opens the windows named by their menu shortcuts in KEYS (such as
# "ctrl+2 ctrl+3 ctrl+h ctrl+l ctrl+i ctrl+alt+i") from the main monitor of the application APP_PID
# on $DISPLAY, and the highs-and-lows drawer when ctrl+l is among them and DRAWER is not 0. Needs
# xdotool and a window manager. Prints "windows open: N" on standard error.

app_window() { xdotool search --all --sync --onlyvisible --pid "$1" --name "$2" | head -1; }

open_windows() {
    local pid=$1 keys=$2 drawer=$3 main key highlows
    main=$(app_window "$pid" '^Cirrulon Monitor')
    for key in $keys; do
        xdotool windowactivate --sync "$main"
        xdotool key --clearmodifiers "$key"
        sleep 0.5
    done
    if [ "$drawer" != 0 ] && [[ " $keys " == *" ctrl+l "* ]]; then
        # The drawer opens from the highs-and-lows window's "Show Details" button, 17 px above the
        # bottom of the window's client area; the window manager's title bar (21 px in openbox) is
        # counted in the reported position. The button is disabled while a poll runs, so the click
        # is tried again.
        highlows=$(app_window "$pid" '^Highs and Lows')
        for _ in $(seq 1 10); do
            xdotool windowactivate --sync "$highlows"
            eval "$(xdotool getwindowgeometry --shell "$highlows")"
            # A synchronous move to where the pointer already is would wait for ever.
            xdotool mousemove 0 0
            xdotool mousemove --sync $((X + 57)) $((Y + HEIGHT - 17 - 21)) click 1
            sleep 0.4
            xdotool search --all --onlyvisible --pid "$pid" --name '^Full Highs and Lows' >/dev/null && break
            sleep 0.3
        done
    fi
    sleep 2
    echo "windows open: $(xdotool search --all --onlyvisible --pid "$pid" --name '' | wc -l)" >&2
}
