#!/usr/bin/env bash
# Check on save, measured on the launcher as a user runs it: its idle cost with the switch on
# (CPU ticks and context switches over SECONDS, after the launcher has settled), and the time
# from a save to the check's compiler started, for saves written in place and renamed over
# (the compiler a script that notes the time it starts and ends at once). Prints a table.
#   bench-checks.sh [--launcher PATH] [--idle SECONDS] [--saves N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/bench-common.sh"
launcher=
idle_seconds=20
saves=20
while [ $# -gt 0 ]; do
    case "$1" in
        --launcher) launcher=$(realpath "$2"); shift ;;
        --idle) idle_seconds=$2; shift ;;
        --saves) saves=$2; shift ;;
        *) echo "usage: $0 [--launcher PATH] [--idle SECONDS] [--saves N]" >&2; exit 2 ;;
    esac
    shift
done
if [ -z "$launcher" ]; then
    launcher=$(bench_release_launcher "$root")
fi


mkdir -p "$work/app" "$work/game"
cp "$launcher" "$work/app/zandrell"
cat >"$work/blitzcc" <<SCRIPT
#!/bin/sh
date +%s%N >>"$work/started"
SCRIPT
chmod +x "$work/blitzcc"
printf 'Include "lib.bb"\nPrint 1\n' >"$work/game/main.bb"
printf 'Include "more.bb"\n' >"$work/game/lib.bb"
printf 'Print 2\n' >"$work/game/more.bb"
printf '%s\n\n\n%s\n1\n' "$work/blitzcc" "$work/game/main.bb" >"$work/app/bcc.cfg"
printf 'check-on-save=on\n' >"$work/app/zandrell.cfg"

bench_start_x
env -u DBUS_SESSION_BUS_ADDRESS "$work/app/zandrell" >/dev/null 2>&1 &
pid=$!
pids+=($pid)
until xdotool search --name '^Zandrell' >/dev/null 2>&1; do sleep 0.1; done

cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { s += $2 } END { print s + 0 }'
}
# Qt flushes its caches once, some 30 s after the last paint: not idle cost.
sleep 35
ticks0=$(cpu_ticks "$pid")
switches0=$(switches "$pid")
sleep "$idle_seconds"
ticks=$(($(cpu_ticks "$pid") - ticks0))
switched=$(($(switches "$pid") - switches0))

# Saves, one at a time: each waits for its check before the next.
latencies() { # how
    : >"$work/latency-$1"
    for i in $(seq "$saves"); do
        local before after saved
        before=$(wc -l <"$work/started" 2>/dev/null || echo 0)
        saved=$(date +%s%N)
        if [ "$1" = rename ]; then
            printf 'Include "lib.bb"\nPrint %s\n' "$i" >"$work/game/.main.bb.new"
            mv "$work/game/.main.bb.new" "$work/game/main.bb"
        else
            printf 'Print %s\n' "$i" >>"$work/game/more.bb"
        fi
        until [ "$(wc -l <"$work/started" 2>/dev/null || echo 0)" -gt "$before" ]; do sleep 0.02; done
        after=$(tail -n 1 "$work/started")
        echo $(((after - saved) / 1000000)) >>"$work/latency-$1"
        sleep 0.5
    done
}
median() { sort -n "$1" | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
worst() { sort -n "$1" | tail -n 1; }
touch "$work/started"
latencies inplace
latencies rename

echo "Check on save, switch on, following a source and its two includes:"
echo "| measure | value |"
echo "|---|---|"
echo "| idle ${idle_seconds} s: CPU ticks | $ticks |"
echo "| idle ${idle_seconds} s: context switches | $switched |"
echo "| save of an include in place to check started, median / worst of $saves (ms) | $(median "$work/latency-inplace") / $(worst "$work/latency-inplace") |"
echo "| save renamed over the source to check started, median / worst of $saves (ms) | $(median "$work/latency-rename") / $(worst "$work/latency-rename") |"
echo "| settle time (included above) | 150 ms |"
