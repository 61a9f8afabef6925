#!/usr/bin/env bash
# Takes docs/screenshots/main_window.png and about_window.png from the running program on an
# X server of its own (Xvfb with openbox, so that the window frames show):
#   scripts/screenshots.sh [build-dir]        (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = "--inside" ]; then
    work=$2
    out=$root/docs/screenshots
    "$work/zandrell" &
    app=$!
    main=$(xdotool search --sync --onlyvisible --name '^Zandrell')
    # Let the window manager frame it and the program paint it.
    for _ in $(seq 1 50); do
        xwininfo -id "$main" | grep -q 'Map State: IsViewable' && break
        sleep 0.1
    done
    sleep 1
    import -frame -window "$main" "$out/main_window.png"

    xdotool windowactivate --sync "$main"
    xdotool key --clearmodifiers alt+h
    sleep 0.5
    xdotool key o
    about=$(xdotool search --sync --onlyvisible --name '^About Zandrell')
    sleep 1
    import -frame -window "$about" "$out/about_window.png"

    xdotool windowactivate --sync "$main"
    xdotool key --clearmodifiers alt+f
    sleep 0.5
    xdotool key x
    wait "$app"
    echo "wrote $out/main_window.png and $out/about_window.png"
    exit 0
fi

build=${1:-$root/build}
[ -x "$build/zandrell" ] || { echo "no program at $build/zandrell; build it first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program reads its settings from beside itself.
cp "$build/zandrell" "$work/"
printf '%s\r\n' /opt/Blitz2D/bin/blitzcc.exe /opt/Blitz3D/bin/blitzcc.exe \
    /opt/BlitzPlus/bin/blitzcc.exe /home/dev/games/pong.bb 2 >"$work/bcc.cfg"
"$root/tests/support/with-x.sh" --wm -- "$0" --inside "$work"
