#!/usr/bin/env bash
# The launcher's memory after a build whose output is one line of a megabyte, written in
# pieces of 4 KiB as a compiler under wine writes it, against a build that writes one short
# line. Prints a table.
#   bench-output.sh [--launcher PATH] [--compare PATH] [--size BYTES]
# About half a minute for each launcher.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/bench-common.sh"
launchers=()
size=1048576
while [ $# -gt 0 ]; do
    case "$1" in
        --launcher | --compare) launchers+=("$(realpath "$2")"); shift ;;
        --size) size=$2; shift ;;
        *) echo "usage: $0 [--launcher PATH] [--compare PATH] [--size BYTES]" >&2; exit 2 ;;
    esac
    shift
done
if [ ${#launchers[@]} -eq 0 ]; then
    launchers=("$(bench_release_launcher "$root")")
fi


bench_start_x
openbox >/dev/null 2>&1 &
pids+=($!)

# The compiler: an error line, then SIZE bytes of one line in pieces, then the end marker.
cat >"$work/blitzcc" <<SCRIPT
#!/usr/bin/env python3
import os, sys, time
size = int(os.environ.get("BENCH_SIZE", "0"))
print('"$work/main.bb":1:1:1:2:Expecting end of file', flush=True)
for _ in range(size // 4096):
    sys.stdout.write("x" * 4096)
    sys.stdout.flush()
    time.sleep(0.0005)
print(flush=True)
open("$work/done", "w").close()
sys.exit(255)
SCRIPT
chmod +x "$work/blitzcc"
echo 'Print 1' >"$work/main.bb"

anon() { awk '/^RssAnon:/ { print $2 }' "/proc/$1/status"; }
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# One build of SIZE bytes in a launcher of its own; prints "RssAnon VmRSS".
measure() { # launcher size
    local app="$work/app-$RANDOM"
    mkdir -p "$app"
    cp "$1" "$app/zandrell"
    printf '%s\n\n\n%s\n1\n' "$work/blitzcc" "$work/main.bb" >"$app/bcc.cfg"
    rm -f "$work/done"
    BENCH_SIZE=$2 env -u DBUS_SESSION_BUS_ADDRESS "$app/zandrell" >/dev/null 2>&1 &
    local pid=$!
    # A window may go between xdotool's listing and its look at it: asked again until found.
    until xdotool search --name '^Zandrell' >/dev/null 2>&1; do sleep 0.1; done
    sleep 1
    xdotool key F5
    while [ ! -e "$work/done" ]; do sleep 0.1; done
    until xdotool search --name 'compiler output' >/dev/null 2>&1; do sleep 0.1; done
    # What the window has yet to draw of the last pieces.
    sleep 2
    echo "$(anon "$pid") $(rss "$pid")"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

echo "| launcher | output | RssAnon kB | VmRSS kB |"
echo "|---|---|---|---|"
for launcher in "${launchers[@]}"; do
    for bytes in 100 "$size"; do
        read -r a r < <(measure "$launcher" "$bytes")
        echo "| $launcher | one line of $bytes bytes | $a | $r |"
    done
done
