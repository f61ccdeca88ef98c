# Shell side of the end-to-end harness, for scripts (scripts/run, scripts/bench): a private X
# desktop on a free display number with a private HOME and XDG folders.
#
#   . tests/e2e/harness/xsession.sh
#   xsession_start openbox tray     # window manager: openbox, i3 or none; "tray" adds a panel
#                                   # (trayer), "tint2" a tint2 panel holding a system tray
#   ... programs run with DISPLAY, HOME and XDG_* of the session ...
#   xsession_stop
#
# Readiness is polled with a time-out, never assumed after a pause.

XSESSION_DIR=""
XSESSION_PIDS=""

# Polls the command "$@" every 0.05 s until it succeeds or about $XSESSION_TIMEOUT seconds pass.
xsession_wait() {
    tries=$(( ${XSESSION_TIMEOUT:-15} * 20 ))
    while [ "$tries" -gt 0 ]; do
        "$@" >/dev/null 2>&1 && return 0
        tries=$((tries - 1))
        sleep 0.05
    done
    return 1
}

xsession_start() {
    wm="${1:-openbox}"
    tray="${2:-}"
    command -v Xvfb >/dev/null 2>&1 || { echo "xsession: Xvfb not found" >&2; return 1; }
    XSESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/spyglint-x11-XXXXXX") || return 1
    mkdir -p "$XSESSION_DIR/home/.config" "$XSESSION_DIR/home/.local/share" "$XSESSION_DIR/home/.cache" \
        "$XSESSION_DIR/run"
    chmod 700 "$XSESSION_DIR/run"
    # -displayfd picks a free display number and writes it once the server accepts clients.
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$XSESSION_DIR/display" \
        >"$XSESSION_DIR/xvfb.log" 2>&1 &
    XSESSION_PIDS="$!"
    if ! xsession_wait test -s "$XSESSION_DIR/display"; then
        echo "xsession: Xvfb did not start:" >&2
        cat "$XSESSION_DIR/xvfb.log" >&2
        xsession_stop
        return 1
    fi
    DISPLAY=":$(head -n 1 "$XSESSION_DIR/display")"
    HOME="$XSESSION_DIR/home"
    XDG_CONFIG_HOME="$HOME/.config"
    XDG_DATA_HOME="$HOME/.local/share"
    XDG_CACHE_HOME="$HOME/.cache"
    XDG_RUNTIME_DIR="$XSESSION_DIR/run"
    export DISPLAY HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
    unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY XAUTHORITY SESSION_MANAGER
    case "$wm" in
        openbox) openbox --sm-disable >"$XSESSION_DIR/wm.log" 2>&1 & XSESSION_PIDS="$! $XSESSION_PIDS" ;;
        i3)
            mkdir -p "$XDG_CONFIG_HOME/i3"
            printf '# i3 config file (v4)\nfont pango:monospace 8\n' >"$XDG_CONFIG_HOME/i3/config"
            i3 -c "$XDG_CONFIG_HOME/i3/config" >"$XSESSION_DIR/wm.log" 2>&1 & XSESSION_PIDS="$! $XSESSION_PIDS" ;;
        none) ;;
    esac
    if [ "$wm" != none ] && ! xsession_wait sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'; then
        echo "xsession: $wm did not start" >&2
        xsession_stop
        return 1
    fi
    if [ "$tray" = tray ]; then
        trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
            --SetPartialStrut true --expand true >"$XSESSION_DIR/tray.log" 2>&1 &
        XSESSION_PIDS="$! $XSESSION_PIDS"
        # The panel is there once its window is.
        xsession_wait xdotool search --class trayer || echo "xsession: the tray panel did not start" >&2
    elif [ "$tray" = tint2 ]; then
        mkdir -p "$XDG_CONFIG_HOME/tint2"
        printf 'panel_items = S\npanel_size = 100%% 30\npanel_position = bottom center horizontal\nsystray_icon_size = 24\n' \
            >"$XDG_CONFIG_HOME/tint2/tint2rc"
        tint2 -c "$XDG_CONFIG_HOME/tint2/tint2rc" >"$XSESSION_DIR/tray.log" 2>&1 &
        XSESSION_PIDS="$! $XSESSION_PIDS"
        xsession_wait xdotool search --class tint2 || echo "xsession: the tray panel did not start" >&2
    fi
    return 0
}

xsession_stop() {
    for pid in $XSESSION_PIDS; do kill "$pid" 2>/dev/null; done
    for pid in $XSESSION_PIDS; do wait "$pid" 2>/dev/null; done
    XSESSION_PIDS=""
    [ -n "$XSESSION_DIR" ] && rm -rf "$XSESSION_DIR"
    XSESSION_DIR=""
}
