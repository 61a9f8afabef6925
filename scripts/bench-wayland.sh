#!/usr/bin/env bash
# Key to compiler through the desktop portal (the launcher as a Wayland client on a headless
# KWin session, keys from KWin's fake input) against the same launcher through X11 (Xvfb, keys
# through XTEST), measured one after the other in one run; prints a markdown table.
#   bench-wayland.sh [PRESSES]
# Each press: the sender reads CLOCK_MONOTONIC and presses F5; the stand-in compiler reads the
# same clock as it starts. About half a minute with the default 200 presses.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
presses=${1:-200}

"$root/scripts/install-deps.sh" bench
(cd "$root" && cmake --preset bench >/dev/null &&
    cmake --build "$build" --target zandrell bench_stand_in bench_sender wayland_input >/dev/null)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A launcher in a folder of its own, the stand-in as its current compiler.
cat >"$work/run-launcher.sh" <<'SCRIPT'
#!/usr/bin/env bash
set -euo pipefail
dir=$1; build=$2; shift 2
mkdir -p "$dir"
cp "$build/zandrell" "$dir/zandrell"
cp "$build/bench/bench_stand_in" "$dir/blitzcc"
printf '\r\n%s\r\n\r\n/home/me/game.bb\r\n2\r\n' "$dir/blitzcc" >"$dir/bcc.cfg"
"$dir/zandrell" 2>"$dir/stderr" &
launcher=$!
trap 'kill $launcher 2>/dev/null || true; wait 2>/dev/null || true' EXIT
"$@"
SCRIPT
chmod +x "$work/run-launcher.sh"

# X11: bench_sender presses through XTEST and prints each press-to-start time in µs.
cat >"$work/x11.sh" <<'SCRIPT'
#!/usr/bin/env bash
set -euo pipefail
dir=$1; build=$2; presses=$3
for _ in $(seq 1 400); do xdotool search --name '^Zandrell: Blitz3D$' >/dev/null 2>&1 && break; sleep 0.025; done
"$build/bench/bench_sender" "$dir/blitzcc.calls" "$presses" 15
SCRIPT
# The portal: wayland_input prints the clock as it presses; the stand-in's record names its
# start time.
cat >"$work/portal.sh" <<'SCRIPT'
#!/usr/bin/env bash
set -euo pipefail
dir=$1; build=$2; presses=$3
for _ in $(seq 1 400); do [ "$(grep -c 'The desktop gave' "$dir/stderr" 2>/dev/null)" = 3 ] && break; sleep 0.025; done
mkdir -p "$dir/blitzcc.calls"
for i in $(seq 1 "$presses"); do
    pressed=$("$build/tests/wayland_input" clock 63)
    for _ in $(seq 1 400); do
        [ "$(ls "$dir/blitzcc.calls" | grep -vc tmp)" -ge "$i" ] && break
        sleep 0.002
    done
    started=$(ls "$dir/blitzcc.calls" | grep -v tmp | sort -n | tail -n1 | cut -d- -f1)
    echo $(((started - pressed) / 1000))
    sleep 0.015
done
SCRIPT
chmod +x "$work/x11.sh" "$work/portal.sh"

"$root/tests/support/with-x.sh" -- "$work/run-launcher.sh" "$work/x11" "$build" \
    "$work/x11.sh" "$work/x11" "$build" "$presses" >"$work/x11.times"
"$root/tests/support/with-kwin.sh" -- "$work/run-launcher.sh" "$work/portal" "$build" \
    "$work/portal.sh" "$work/portal" "$build" "$presses" >"$work/portal.times"

stats() { # file: "n median p99" of the numbers in it, lost presses left out
    grep -v lost "$1" | sort -n | awk '{ v[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        r = int(NR * 0.99 + 0.999); print NR, m, v[r] }'
}
read -r xn xmedian xp99 < <(stats "$work/x11.times")
read -r pn pmedian pp99 < <(stats "$work/portal.times")
echo "| path | presses | median, µs | p99, µs | median / X11 |"
echo "|---|---|---|---|---|"
echo "| X11 grab (Xvfb, XTEST) | $xn | $xmedian | $xp99 | 1.00 |"
echo "| desktop portal (KWin 5.27, fake input) | $pn | $pmedian | $pp99 |" \
    "$(awk -v a="$pmedian" -v b="$xmedian" 'BEGIN { printf "%.2f", a / b }') |"
