#!/usr/bin/env bash
# A build through wine after a rest, against one made right after another, with the launcher
# running (it keeps the compiler's wine up between builds) and, for comparison, with no
# launcher (the build command builds by itself and wine starts cold). Each build is a whole
# `zandrell --check`, start to end. Also the CPU wine's own processes take while kept up and
# idle. Prints a table of medians.
#   bench-wine.sh [--launcher PATH] [--compiler BLITZCC.EXE] [--rest SECONDS] [--rounds N]
# --compiler: a real blitzcc.exe in its product's bin folder (blitzpath is the folder above);
# without it the stand-in compiler of the tests, built here with mingw, which ends at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/bench-common.sh"
launcher=
compiler=
rest=15
rounds=5
while [ $# -gt 0 ]; do
    case "$1" in
        --launcher) launcher=$(realpath "$2"); shift ;;
        --compiler) compiler=$(realpath "$2"); shift ;;
        --rest) rest=$2; shift ;;
        --rounds) rounds=$2; shift ;;
        *) echo "usage: $0 [--launcher PATH] [--compiler BLITZCC.EXE] [--rest SECONDS]" \
            "[--rounds N]" >&2; exit 2 ;;
    esac
    shift
done
if [ -z "$launcher" ]; then
    launcher=$(bench_release_launcher "$root")
fi

mkdir -p "$work/app" "$work/runtime" "$work/Blitz3D/bin" "$work/game"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
cp "$launcher" "$work/app/zandrell"
if [ -n "$compiler" ]; then
    kind="the compiler $compiler"
else
    compiler="$work/Blitz3D/bin/blitzcc.exe"
    i686-w64-mingw32-g++ -O2 -static -municode -o "$compiler" \
        "$root/tests/support/stand_in_compiler_win.cpp"
    kind="the stand-in blitzcc.exe"
fi
printf 'Print "Hello"\r\n' >"$work/game/main.bb"
printf '\n%s\n\n%s\n2\n' "$compiler" "$work/game/main.bb" >"$work/app/bcc.cfg"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine wineboot --init >/dev/null 2>&1
wineserver -w
z="$work/app/zandrell"

# Milliseconds of one whole `zandrell --check`.
timed_check() {
    local start end
    start=$(date +%s%N)
    "$z" --check >/dev/null 2>&1 || true
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
rounds_of() { # label: prints "label after-rest right-after" in ms
    local rested=() again=()
    for _ in $(seq "$rounds"); do
        sleep "$rest"
        rested+=("$(timed_check)")
        again+=("$(timed_check)")
    done
    echo "$1 $(printf '%s\n' "${rested[@]}" | median) $(printf '%s\n' "${again[@]}" | median)"
}
# CPU ticks of wine's processes in this prefix (other wines of the machine left out).
wine_ticks() {
    local total=0 pid
    for pid in $(pgrep -f 'wineserver|\.exe' || true); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" ||
            continue
        total=$((total + $(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat" \
            2>/dev/null || echo 0)))
    done
    echo "$total"
}

alone=$(env -u DISPLAY -u WAYLAND_DISPLAY bash -c "$(declare -f timed_check median rounds_of); \
    z='$z' rest=$rest rounds=$rounds rounds_of alone")

bench_start_x
env -u DBUS_SESSION_BUS_ADDRESS "$z" >/dev/null 2>&1 &
pids+=($!)
until ls "$XDG_RUNTIME_DIR"/zandrell-*.socket >/dev/null 2>&1; do sleep 0.1; done
"$z" --check >/dev/null 2>&1 || true # the first build brings wine up and is kept from then on
kept=$(rounds_of kept)
sleep 5
ticks0=$(wine_ticks)
sleep 20
kept_ticks=$(($(wine_ticks) - ticks0))

echo "Builds through wine ($kind), whole \`zandrell --check\`, medians of $rounds rounds (ms):"
echo "| case | after ${rest} s of rest | right after another | ratio |"
echo "|---|---|---|---|"
for line in "$kept" "$alone"; do
    read -r name rested again <<<"$line"
    case "$name" in
        kept) label="a launcher running (keeps wine up)" ;;
        *) label="no launcher (wine ends after each build)" ;;
    esac
    echo "| $label | $rested | $again | $(bench_ratio "$rested" "$again") × |"
done
echo
echo "wine's own processes while kept up and idle: $kept_ticks CPU ticks over 20 s"
