#!/usr/bin/env bash
# Runs a command in a headless GNOME session of its own: gnome-shell (headless, a virtual
# monitor, no X11), the desktop portal with its GNOME backend, on private session and system
# buses, with a private HOME and XDG_RUNTIME_DIR, like with-kwin.sh:
#   with-gnome.sh -- command args...
# The command sees WAYLAND_DISPLAY, DBUS_SESSION_BUS_ADDRESS, no DISPLAY, and
# ZANDRELL_GNOME_LOG (the session's own output). The shell starts in the overview, where no
# global shortcut fires: the command leaves it first (Escape through gnome_input).
set -euo pipefail
[ "${1:-}" = "--" ] && shift

pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    for pid in ${bus_pids:-}; do kill "$pid" 2>/dev/null || true; done
    fusermount3 -uz "$home/runtime/doc" 2>/dev/null || fusermount -uz "$home/runtime/doc" 2>/dev/null || true
    [ -n "${home:-}" ] && rm -rf "$home" 2>/dev/null || true
}
trap cleanup EXIT

home=$(mktemp -d)
mkdir -p "$home/home" "$home/runtime"
chmod 700 "$home/runtime"
export HOME="$home/home" XDG_RUNTIME_DIR="$home/runtime"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome XDG_SESSION_TYPE=wayland
unset DISPLAY QT_QPA_PLATFORM SESSION_MANAGER
export ZANDRELL_GNOME_LOG="$home/gnome.log"
socket="zandrell-gnome-$$"
# Set now, so that what the bus starts on demand (the shortcut dialog's provider) has it.
export WAYLAND_DISPLAY="$socket"

# Settings in a key file that every process reads: hot corners off, so that the pointer
# parked at 0,0 does not open the overview.
export GSETTINGS_BACKEND=keyfile
# The folder for desktop entries exists from the start, so that the portal sees an entry that
# a test puts there later.
mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings" "$XDG_CONFIG_HOME/xdg-desktop-portal" \
    "$XDG_DATA_HOME/applications"
cat >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile" <<'SETTINGS'
[org/gnome/desktop/interface]
enable-hot-corners=false
enable-animations=false
SETTINGS
# gnome-session brings this; the portal picks no backend for global shortcuts without it.
cat >"$XDG_CONFIG_HOME/xdg-desktop-portal/gnome-portals.conf" <<'PORTALS'
[preferred]
default=gnome;gtk;
PORTALS

# A private session bus, and an empty one as the system bus, which the shell insists on.
bus_pids=
start_bus() { # variable
    local address pid
    exec 4< <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    read -r -u 4 address
    read -r -u 4 pid
    exec 4<&-
    export "$1=$address"
    bus_pids="$bus_pids $pid"
}
start_bus DBUS_SYSTEM_BUS_ADDRESS
start_bus DBUS_SESSION_BUS_ADDRESS

wait_for_name() { # bus-name pid what; a minute at most, for a busy machine
    for _ in $(seq 1 2400); do
        if dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'; then
            return 0
        fi
        kill -0 "$2" 2>/dev/null || { echo "with-gnome: $3 ended at start" >&2; cat "$ZANDRELL_GNOME_LOG" >&2; exit 1; }
        sleep 0.025
    done
    echo "with-gnome: $3 did not take $1" >&2
    cat "$ZANDRELL_GNOME_LOG" >&2
    exit 1
}

gnome-shell --headless --no-x11 --wayland-display "$socket" --virtual-monitor 1024x768 \
    >"$ZANDRELL_GNOME_LOG" 2>&1 &
pids+=($!)
wait_for_name org.gnome.Mutter.RemoteDesktop "${pids[-1]}" gnome-shell
wait_for_name org.gnome.Shell.Screenshot "${pids[-1]}" gnome-shell

/usr/libexec/xdg-desktop-portal-gnome >>"$ZANDRELL_GNOME_LOG" 2>&1 &
pids+=($!)
wait_for_name org.freedesktop.impl.portal.desktop.gnome "${pids[-1]}" xdg-desktop-portal-gnome
/usr/libexec/xdg-desktop-portal >>"$ZANDRELL_GNOME_LOG" 2>&1 &
pids+=($!)
wait_for_name org.freedesktop.portal.Desktop "${pids[-1]}" xdg-desktop-portal

"$@"
