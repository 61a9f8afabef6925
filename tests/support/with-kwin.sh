#!/usr/bin/env bash
# Runs a command in a headless Wayland session of its own: KWin (virtual, no GPU, no seat),
# the desktop portal with its KDE backend, on a private session bus, with a private HOME and
# XDG_RUNTIME_DIR, so that tests can run side by side and keep no shortcut from each other:
#   with-kwin.sh -- command args...
# The command sees WAYLAND_DISPLAY, DBUS_SESSION_BUS_ADDRESS, no DISPLAY, and
# ZANDRELL_KWIN_LOG (KWin's own output).
set -euo pipefail
[ "${1:-}" = "--" ] && shift

pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2>/dev/null || true
    # The document portal, started on demand by the bus, mounts itself in the runtime folder.
    fusermount3 -uz "$home/runtime/doc" 2>/dev/null || fusermount -uz "$home/runtime/doc" 2>/dev/null || true
    [ -n "${home:-}" ] && rm -rf "$home" 2>/dev/null || true
}
trap cleanup EXIT

home=$(mktemp -d)
mkdir -p "$home/home" "$home/runtime" "$home/bin"
chmod 700 "$home/runtime"
export HOME="$home/home" XDG_RUNTIME_DIR="$home/runtime"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM SESSION_MANAGER
export ZANDRELL_KWIN_LOG="$home/kwin.log"

# A private session bus: its address and its daemon's pid, from the daemon itself.
exec 4< <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
read -r -u 4 DBUS_SESSION_BUS_ADDRESS
read -r -u 4 bus_pid
exec 4<&-
export DBUS_SESSION_BUS_ADDRESS

wait_for_name() { # bus-name pid what; a minute at most, for a busy machine
    for _ in $(seq 1 2400); do
        if dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'; then
            return 0
        fi
        kill -0 "$2" 2>/dev/null || { echo "with-kwin: $3 ended at start" >&2; cat "$ZANDRELL_KWIN_LOG" >&2; exit 1; }
        sleep 0.025
    done
    echo "with-kwin: $3 did not take $1" >&2
    cat "$ZANDRELL_KWIN_LOG" >&2
    exit 1
}

# kwin_wayland carries a file capability, which this kind of sandbox refuses to exec: a plain
# copy runs with the same rights as its caller.
cp /usr/bin/kwin_wayland "$home/bin/kwin_wayland"
socket="zandrell-wayland-$$"
KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 QT_QPA_PLATFORM=offscreen \
    "$home/bin/kwin_wayland" --virtual --no-lockscreen --socket "$socket" \
    --width 1024 --height 768 >"$ZANDRELL_KWIN_LOG" 2>&1 &
pids+=($!)
wait_for_name org.kde.kglobalaccel "${pids[-1]}" kwin_wayland
export WAYLAND_DISPLAY="$socket"

# Debian 12 keeps the KDE backend in the multiarch libexec folder, Debian 13 in /usr/libexec.
for kde_portal in /usr/libexec/xdg-desktop-portal-kde \
    /usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde; do
    [ -x "$kde_portal" ] && break
done
"$kde_portal" >>"$ZANDRELL_KWIN_LOG" 2>&1 &
pids+=($!)
wait_for_name org.freedesktop.impl.portal.desktop.kde "${pids[-1]}" xdg-desktop-portal-kde
/usr/libexec/xdg-desktop-portal >>"$ZANDRELL_KWIN_LOG" 2>&1 &
pids+=($!)
wait_for_name org.freedesktop.portal.Desktop "${pids[-1]}" xdg-desktop-portal

"$@"
