#!/usr/bin/env bash
# Sway gives no global keys (no global-shortcuts portal): there the launcher names the remedy
# on stderr, a "bindsym F5 exec ... --run" line for sway's config. This test follows it in a
# real headless sway: the launcher, started by sway itself, says the line; with that line in
# sway's config, a real F5 (wtype) builds in the running launcher: the compiler runs once on
# the source, and the launcher's output window comes up on sway's screen.
#   wayland_sway_test.sh ZANDRELL STAND_IN_COMPILER
# sway refuses to run as root: as root, the test runs sway and all in it as a system user of
# its own, zandrell-sway, made here when missing.
set -euo pipefail
zandrell=$1 stand_in=$2

dir=$(mktemp -d)
runtime="$dir/runtime"
sway_pid=
# What sway started outlives it (sway's exec detaches): the launcher, its output keeper, the
# build command and the compiler, each a program of this folder.
ours() {
    for exe in /proc/[0-9]*/exe; do
        case $(readlink "$exe" 2>/dev/null) in "$dir"/*) echo "${exe//[!0-9]/}" ;; esac
    done
}
cleanup() {
    local left
    left=$(ours)
    [ -n "$left" ] && kill $left 2>/dev/null
    for _ in $(seq 1 100); do
        left=$(ours)
        [ -z "$left" ] && break
        sleep 0.1
    done
    [ -n "$left" ] && kill -KILL $left 2>/dev/null
    [ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT

fail() {
    echo "wayland_sway_test: $*" >&2
    for log in sway.log launcher.err; do
        [ -f "$dir/$log" ] && { echo "--- $log" >&2; cat "$dir/$log" >&2; }
    done
    exit 1
}

mkdir -m 700 "$runtime"
mkdir "$dir/home" "$dir/my game"
cp "$zandrell" "$dir/zandrell"
cp "$stand_in" "$dir/blitzcc"
source="$dir/my game/main.bb"
printf 'Print 1\nPrint 2\nPrint (\n' >"$source"
# A failing compile: news that brings the output window up.
printf '"%s":3:9:3:10:Expecting expression\n' "$source" >"$dir/blitzcc.stdout"
echo 255 >"$dir/blitzcc.status"
# Blitz2D, Blitz3D (the stand-in), BlitzPlus, the source, the current compiler (Blitz3D).
printf '/nowhere/blitz2d\r\n%s\r\n\r\n%s\r\n2\r\n' "$dir/blitzcc" "$source" >"$dir/bcc.cfg"

# The launcher as sway starts it, with sway's environment: SWAYSOCK, and no XDG_CURRENT_DESKTOP
# (Debian 12's sway 1.7 sets none), on Qt's Wayland platform, with no session bus, so that no
# portal answers; and with a mark of its own, which the compiler it starts inherits.
cat >"$dir/start-launcher" <<EOF
#!/bin/sh
echo \$\$ >"$dir/launcher.pid"
exec env -u DBUS_SESSION_BUS_ADDRESS -u XDG_CURRENT_DESKTOP QT_QPA_PLATFORM=wayland \\
    ZANDRELL_SWAY_TEST_LAUNCHER=1 "$dir/zandrell" 2>"$dir/launcher.err"
EOF
chmod 755 "$dir/start-launcher"
# F5 bound the way the launcher's remedy says (checked below), as a user writes it.
cat >"$dir/sway.config" <<EOF
xwayland disable
bindsym F5 exec $dir/zandrell --run
exec $dir/start-launcher
EOF

# All that sway and the launcher run and write belongs to their user.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    user=zandrell-sway
    id -u "$user" >/dev/null 2>&1 || useradd --system --no-create-home "$user" 2>/dev/null ||
        id -u "$user" >/dev/null
    as_user=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups --)
    chown -R "$user:" "$dir"
fi
chmod 755 "$dir"

wait_for() { # what command...: 600 tries 0.1 s apart, a minute and more, for a busy machine
    local what=$1
    shift
    for _ in $(seq 1 600); do
        "$@" && return 0
        kill -0 "$sway_pid" 2>/dev/null || fail "sway ended while waiting for $what"
        sleep 0.1
    done
    fail "no $what within a minute"
}
in_sway() { # command...: runs in sway's session, as its user, a minute at most
    "${as_user[@]}" env HOME="$dir/home" XDG_RUNTIME_DIR="$runtime" \
        WAYLAND_DISPLAY="$wayland_display" SWAYSOCK="$swaysock" timeout 60 "$@"
}

"${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$dir/home" XDG_RUNTIME_DIR="$runtime" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$dir/sway.config" >"$dir/sway.log" 2>&1 &
sway_pid=$!

sway_listens() {
    swaysock=$(compgen -G "$runtime/sway-ipc.*.sock" | head -n 1) &&
        wayland_display=$(basename "$(compgen -G "$runtime/wayland-*[0-9]" | head -n 1)")
}
wait_for "sway sockets in $runtime" sway_listens
# The launcher listens for build commands once its window is up.
launcher_listens() { compgen -G "$runtime/*.socket" >/dev/null; }
wait_for "launcher listening in $runtime" launcher_listens
remedy_said() { grep -qF "\"bindsym F5 exec $dir/zandrell --run\"" "$dir/launcher.err"; }
wait_for "remedy for sway on the launcher's stderr" remedy_said

in_sway wtype -k F5 || fail "wtype could not type F5 into sway"

output_window() {
    in_sway swaymsg -t get_tree |
        jq -e '.. | objects | select(.name? == "Zandrell: compiler output")' >/dev/null
}
wait_for "output window in sway's tree" output_window
calls=("$dir"/blitzcc.calls/[0-9]*[0-9])
[ ${#calls[@]} -eq 1 ] && [ -f "${calls[0]}" ] ||
    fail "the compiler ran ${#calls[@]} times, not once: ${calls[*]}"
arguments=$(tr '\0' '\n' <"${calls[0]}" | sed -n 's/^arg=//p')
[ "$arguments" = "$source" ] || fail "the compiler's arguments were '$arguments', not the source"
# Started by the launcher, not by a command that built by itself.
tr '\0' '\n' <"${calls[0]}" | grep -qx 'env=ZANDRELL_SWAY_TEST_LAUNCHER=1' ||
    fail "the compiler was not the launcher's"
kill -0 "$(cat "$dir/launcher.pid")" || fail "the launcher is gone"
echo "wayland_sway_test: F5 in sway built in the launcher, whose output window came up"
