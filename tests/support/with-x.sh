#!/usr/bin/env bash
# Runs a command on an X server of its own, so that tests can run side by side:
#   with-x.sh [--wm] [--tray] [--screen WIDTHxHEIGHT] -- command args...
# --wm starts openbox, --tray starts trayer (an XEmbed notification area), --screen sets the
# screen's size (1280x1024 without it). The command sees DISPLAY and, with --tray, no session
# bus, so that Qt docks through XEmbed.
set -euo pipefail

want_wm=0
want_tray=0
screen=1280x1024
while [ $# -gt 0 ]; do
    case "$1" in
        --wm) want_wm=1 ;;
        --tray) want_tray=1 ;;
        --screen) screen="$2"; shift ;;
        --) shift; break ;;
        *) break ;;
    esac
    shift
done

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [ -n "${runtime:-}" ] && rm -rf "$runtime"
}
trap cleanup EXIT

displayfile=$(mktemp)
# -noreset: else the server resets when its last client leaves (the readiness probe below),
# and a client that connects during the reset is turned away.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 3>"$displayfile" 2>/dev/null &
pids+=($!)
for _ in $(seq 1 100); do
    [ -s "$displayfile" ] && break
    sleep 0.05
done
display=$(head -n1 "$displayfile")
rm -f "$displayfile"
[ -n "$display" ] || { echo "with-x: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
# On a busy machine the server can name its display a moment before it takes clients.
for _ in $(seq 1 200); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.05
done
unset WAYLAND_DISPLAY
export XDG_SESSION_TYPE=x11
export QT_QPA_PLATFORM=xcb
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"

if [ "$want_wm" = 1 ]; then
    openbox >/dev/null 2>&1 &
    pids+=($!)
fi
if [ "$want_tray" = 1 ]; then
    unset DBUS_SESSION_BUS_ADDRESS
    trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel \
        --height 24 --transparent false >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 1 100); do
        xwininfo -root -tree 2>/dev/null | grep -q '"panel"' && break
        sleep 0.05
    done
fi
if [ "$want_wm" = 1 ]; then
    # The window manager is ready once it gives a new probe window the focus. A viewable
    # probe proves nothing: mapped before openbox takes the screen, it is shown with no manager
    # at all, and openbox never focuses the windows it finds mapped when it starts (the
    # command's first window would then never become active). A probe mapped while openbox is
    # still starting can also be left unmapped: try again with a new one.
    ready=0
    for _ in $(seq 1 40); do
        xmessage -name zandrell-wm-probe -timeout 5 probe >/dev/null 2>&1 &
        probe=$!
        for _ in $(seq 1 20); do
            window=$(xdotool search --onlyvisible --classname zandrell-wm-probe 2>/dev/null |
                head -n 1 || true)
            if [ -n "$window" ] && [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$window" ]; then
                ready=1
                break
            fi
            sleep 0.05
        done
        kill "$probe" 2>/dev/null || true
        wait "$probe" 2>/dev/null || true
        [ "$ready" = 1 ] && break
    done
    [ "$ready" = 1 ] || { echo "with-x: openbox did not start managing windows" >&2; exit 1; }
fi

"$@"
