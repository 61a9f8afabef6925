#!/usr/bin/env bash
# Runs a command on an X server of its own, so that tests can run side by side:
#   with-x.sh [--wm] [--tray] -- command args...
# --wm starts openbox, --tray starts trayer (an XEmbed notification area). The command sees
# DISPLAY and, with --tray, no session bus, so that Qt docks through XEmbed.
set -euo pipefail

want_wm=0
want_tray=0
while [ $# -gt 0 ]; do
    case "$1" in
        --wm) want_wm=1 ;;
        --tray) want_tray=1 ;;
        --) shift; break ;;
        *) break ;;
    esac
    shift
done

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT

displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" 2>/dev/null &
pids+=($!)
for _ in $(seq 1 100); do
    [ -s "$displayfile" ] && break
    sleep 0.05
done
display=$(head -n1 "$displayfile")
rm -f "$displayfile"
[ -n "$display" ] || { echo "with-x: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
unset WAYLAND_DISPLAY
export XDG_SESSION_TYPE=x11
export QT_QPA_PLATFORM=xcb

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
    for _ in $(seq 1 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
        sleep 0.05
    done
fi

"$@"
