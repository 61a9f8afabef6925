#!/usr/bin/env bash
# The Windows program's start under wine next to a bare Qt Widgets program for Windows built
# the same way (static mingw Qt, static runtime, stripped; bench/bare_qt.cpp with its one
# line of text), both started by bench_start_timer on one Xvfb with one wine prefix whose
# server stays up: exec of wine to the window mapped, in alternating runs. Then each idle,
# beside wine's notepad: the switches of its main thread and its CPU ticks over 20 s
# (ZANDRELL_IDLE_SECONDS), after 35 s of settling, with the pointer away from every window
# and then resting on the program's own. Prints two markdown tables.
#   bench-windows.sh [RUNS] [WINDOWS BUILD FOLDER]     (default: 15, build-windows-bench)
# The Windows build is made with the static Qt of scripts/build-windows.sh and the bench on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-15}
winbuild=${2:-$root/build-windows-bench}

"$root/scripts/install-deps.sh" bench
"$root/scripts/install-deps.sh" windows-x86_64
qt=$("$root/scripts/build-qt-mingw.sh" x86_64 | tail -n 1)
cmake -S "$root" -B "$winbuild" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DZANDRELL_TESTS=OFF \
    -DZANDRELL_BENCH=ON >/dev/null
cmake --build "$winbuild" --target zandrell bench_bare_qt >/dev/null
(cd "$root" && cmake --preset bench >/dev/null && cmake --build build-bench --target bench_start_timer >/dev/null)
timer="$root/build-bench/bench/bench_start_timer"

source "$root/scripts/bench-common.sh"
bench_at_exit+=('WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null')
bench_start_x 1280x1024
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
"$wine" wineboot --init >/dev/null 2>&1
# The dialog font that text boxes and menus use, which wine does not put into a new prefix.
cp /usr/share/wine/fonts/tahoma*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
# The server stays up between the starts, as it does on a desktop where wine runs.
/usr/lib/wine/wineserver64 -p 2>/dev/null || wineserver -p 2>/dev/null || true

mkdir -p "$work/z" "$work/bare"
cp "$winbuild/zandrell.exe" "$work/z/"
printf 'C:\\blitz\\blitzcc.exe\r\n\r\n\r\nC:\\game.bb\r\n1\r\n' >"$work/z/bcc.cfg"
cp "$winbuild/bench/bench_bare_qt.exe" "$work/bare/"
# One start each first, not counted: wine loads its own DLLs into the page cache.
"$timer" 1 "Zandrell" "$wine" "$work/z/zandrell.exe" >/dev/null 2>&1
"$timer" 1 "Bare Qt" "$wine" "$work/bare/bench_bare_qt.exe" >/dev/null 2>&1
kinds=(bare text fonts)
declare -A option=([bare]="" [text]=--text [fonts]=--fonts)
declare -A title=([bare]="Bare Qt" [text]="Bare Qt with text" [fonts]="Bare Qt with three fonts")
declare -A label=([bare]="bare Qt window" [text]="bare Qt window with one line of text"
    [fonts]="bare Qt window with the launcher's three fonts")
for _ in $(seq 1 "$runs"); do
    "$timer" 1 "Zandrell" "$wine" "$work/z/zandrell.exe" >>"$work/times-zandrell" 2>/dev/null
    for kind in "${kinds[@]}"; do
        # shellcheck disable=SC2086 # no option for the empty window
        "$timer" 1 "${title[$kind]}" "$wine" "$work/bare/bench_bare_qt.exe" ${option[$kind]} \
            >>"$work/times-$kind" 2>/dev/null
    done
done
z=$(bench_median <"$work/times-zandrell")
echo "| program (Windows, under $("$wine" --version 2>/dev/null)) | starts | median, ms | zandrell.exe / this |"
echo "|---|---|---|---|"
echo "| zandrell.exe | $(wc -l <"$work/times-zandrell") | $z | 1.00 |"
for kind in "${kinds[@]}"; do
    m=$(bench_median <"$work/times-$kind")
    echo "| ${label[$kind]} | $(wc -l <"$work/times-$kind") | $m | $(bench_ratio "$z" "$m") |"
done

# --- idle ------------------------------------------------------------------------------------
# All three at once with the pointer away from every window, then each alone with the pointer
# resting on its window (they would cover one another: each opens in the middle). No window
# manager, so nothing has the focus (notepad's caret does not blink).
idle=${ZANDRELL_IDLE_SECONDS:-20}
# The first thread is the Windows program's main thread (wine runs it as the process itself).
switches() { awk '/ctxt_switches/ { n += $2 } END { print n + 0 }' "/proc/$1/task/$1/status"; }
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
idle_names=(zandrell bare notepad)
declare -A idle_pid idle_window
declare -A idle_label=([zandrell]=zandrell.exe [bare]="bare Qt window" [notepad]="wine's notepad")
declare -A idle_title=([zandrell]="^Zandrell" [bare]="^Bare Qt$" [notepad]="Notepad$")
declare -A idle_command=([zandrell]="$work/z/zandrell.exe" [bare]="$work/bare/bench_bare_qt.exe"
    [notepad]=notepad)
start_idle() {
    "$wine" "${idle_command[$1]}" >/dev/null 2>&1 &
    idle_pid[$1]=$!
    idle_window[$1]=$(timeout 60 xdotool search --sync --onlyvisible --name "${idle_title[$1]}" |
        head -n1)
}
# Prints "name switches ticks" for each program named, over one idle window.
measure() {
    declare -A before_s before_t
    for name in "$@"; do
        before_s[$name]=$(switches "${idle_pid[$name]}")
        before_t[$name]=$(ticks "${idle_pid[$name]}")
    done
    sleep "$idle"
    for name in "$@"; do
        echo "$name $(($(switches "${idle_pid[$name]}") - before_s[$name])) $(($(ticks "${idle_pid[$name]}") - before_t[$name]))"
    done
}
stop_idle() {
    kill "${idle_pid[$1]}" 2>/dev/null || true
    wait "${idle_pid[$1]}" 2>/dev/null || true
}
xdotool mousemove 0 0
for name in "${idle_names[@]}"; do start_idle "$name"; done
sleep 35
measure "${idle_names[@]}" >"$work/idle-away"
for name in "${idle_names[@]}"; do stop_idle "$name"; done
: >"$work/idle-over"
for name in "${idle_names[@]}"; do
    start_idle "$name"
    eval "$(xdotool getwindowgeometry --shell "${idle_window[$name]}")"
    xdotool mousemove --window "${idle_window[$name]}" $((WIDTH / 2)) $((HEIGHT / 2))
    sleep 35
    measure "$name" >>"$work/idle-over"
    xdotool mousemove 0 0
    stop_idle "$name"
done
echo
echo "| idle ${idle} s under wine | main thread switches, pointer away | CPU ticks | main thread switches, pointer on the window | CPU ticks |"
echo "|---|---|---|---|---|"
for name in "${idle_names[@]}"; do
    read -r _ away_s away_t < <(grep "^$name " "$work/idle-away")
    read -r _ over_s over_t < <(grep "^$name " "$work/idle-over")
    echo "| ${idle_label[$name]} | $away_s | $away_t | $over_s | $over_t |"
done
