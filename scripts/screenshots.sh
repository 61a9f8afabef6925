#!/usr/bin/env bash
# Takes docs/screenshots/main_window.png, about_window.png and output_window.png (after a
# failed build) from the running program on an X server of its own (Xvfb with openbox, so
# that the window frames show):
#   scripts/screenshots.sh [build-dir]        (default: build)
# and windows_main_window.png and windows_about_window.png from zandrell.exe under wine:
#   scripts/screenshots.sh --windows [windows-build-dir]   (default: build-windows)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

# The visible window with this caption, once wine has painted it.
wine_window() {
    local id
    id=$(xdotool search --sync --onlyvisible --name "$1" | head -n 1)
    for _ in $(seq 1 50); do
        xwininfo -id "$id" | grep -q 'Map State: IsViewable' && break
        sleep 0.1
    done
    sleep 2
    echo "$id"
}

# Clicks a point of a window, given from its top left corner.
click_in() { # window x y
    local x y
    x=$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {print $4}')
    y=$(xwininfo -id "$1" | awk '/Absolute upper-left Y/ {print $4}')
    xdotool mousemove --sync $((x + $2)) $((y + $3)) click 1
}

if [ "${1:-}" = "--windows-inside" ]; then
    work=$2
    out=$root/docs/screenshots
    export WINEPREFIX=$work/prefix HOME=$work WINEDEBUG=-all LANG=en_US.UTF-8
    export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
    unset QT_QPA_PLATFORM
    wine=/usr/lib/wine/wine64
    "$wine" wineboot --init
    # Windows' dialog font, which wine has but does not put into a new prefix.
    cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf \
        "$WINEPREFIX/drive_c/windows/Fonts/"
    (cd "$work" && "$wine" zandrell.exe) &
    app=$!
    main=$(wine_window '^Zandrell')
    import -frame -window "$main" "$out/windows_main_window.png"
    xdotool windowactivate --sync "$main"
    click_in "$main" 44 8 # Help
    menu=$(wine_window '^zandrell$')
    click_in "$menu" 20 10 # About
    about=$(wine_window '^About Zandrell')
    import -frame -window "$about" "$out/windows_about_window.png"
    xdotool windowclose "$about" || true
    wmctrl -i -c "$main"
    wait "$app" || true
    wineserver -k || true
    echo "wrote $out/windows_main_window.png and $out/windows_about_window.png"
    exit 0
fi

if [ "${1:-}" = "--windows" ]; then
    build=${2:-$root/build-windows}
    [ -f "$build/zandrell.exe" ] || { echo "no $build/zandrell.exe; run scripts/build-windows.sh" >&2; exit 1; }
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cp "$build/zandrell.exe" "$work/"
    printf '%s\r\n' 'C:\Program Files\Blitz2D\bin\blitzcc.exe' \
        'C:\Program Files\Blitz3D\bin\blitzcc.exe' 'C:\Program Files\BlitzPlus\bin\blitzcc.exe' \
        'C:\Users\dev\games\pong.bb' 2 >"$work/bcc.cfg"
    "$root/tests/support/with-x.sh" --wm -- "$0" --windows-inside "$work"
    exit
fi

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

    # A build that fails, from a compiler that writes what the real one writes.
    mkdir -p "$work/Blitz3D/bin"
    cat >"$work/Blitz3D/bin/blitzcc" <<'SCRIPT'
#!/bin/sh
echo "Blitz3D V1.108 (C)Copyright 2000-2013 Blitz Research Ltd"
echo "Compiling \"$1\""
echo "Parsing..."
echo "\"$1\":42:13:42:18:Function 'DrawPadle' not found"
exit 255
SCRIPT
    chmod +x "$work/Blitz3D/bin/blitzcc"
    printf '%s\r\n' /opt/Blitz2D/bin/blitzcc.exe "$work/Blitz3D/bin/blitzcc" \
        /opt/BlitzPlus/bin/blitzcc.exe /home/dev/games/pong.bb 2 >"$work/bcc.cfg"
    "$work/zandrell" &
    app=$!
    main=$(xdotool search --sync --onlyvisible --name '^Zandrell')
    sleep 1
    xdotool key F5
    output=$(xdotool search --sync --onlyvisible --name '^Zandrell: compiler output$')
    sleep 1
    import -frame -window "$output" "$out/output_window.png"
    xdotool windowactivate --sync "$main"
    xdotool key --clearmodifiers alt+f
    sleep 0.5
    xdotool key x
    wait "$app"
    echo "wrote $out/main_window.png, $out/about_window.png and $out/output_window.png"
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
